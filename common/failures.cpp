/*
 * Builds the texts in member declaration order, since later ones read earlier ones.
 */
#include "common/failures.h"

Failure::Failure(QString name, QString detail)
    : m_name(std::move(name)),
      m_message(detail.isEmpty() ? m_name : m_name + QStringLiteral("\n\n") + detail),
      m_utf8(m_message.toUtf8())
{
}
