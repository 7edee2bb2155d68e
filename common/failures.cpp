#include "common/failures.h"

Failure::Failure(QString name, QString detail)
    : m_name(std::move(name)),
      m_detail(std::move(detail)),
      m_message(m_detail.isEmpty() ? m_name : m_name + QStringLiteral("\n\n") + m_detail),
      m_utf8(m_message.toUtf8())
{
}
