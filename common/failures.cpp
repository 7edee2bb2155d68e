#include "common/failures.h"

Failure::Failure(QString name) : m_name(std::move(name)), m_utf8(m_name.toUtf8()) {}
