#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A failure the program does not recover from: it is reported once, by its
// name, and the program ends (see app/failureconvention.h). Network errors are
// never failures; they go to the status line.
class Failure : public std::exception {
public:
    // The detail, when there is one, tells the member where the failure lies
    // and what to do about it; it is shown under the name.
    explicit Failure(QString name, QString detail = {});
    const QString &name() const noexcept { return m_name; }
    // What the message box says: the name, then the detail after a blank line.
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_name;
    QString m_message;
    QByteArray m_utf8;
};

class OverflowFailure : public Failure {
public:
    explicit OverflowFailure(QString detail = {}) : Failure(QStringLiteral("Overflow"), std::move(detail)) {}
};

class TypeMismatchFailure : public Failure {
public:
    explicit TypeMismatchFailure(QString detail = {})
        : Failure(QStringLiteral("Type mismatch"), std::move(detail)) {}
};

class SubscriptOutOfRangeFailure : public Failure {
public:
    SubscriptOutOfRangeFailure() : Failure(QStringLiteral("Subscript out of range")) {}
};

class FileNotFoundFailure : public Failure {
public:
    explicit FileNotFoundFailure(const QString &path)
        : Failure(QStringLiteral("File not found: ") + path) {}
};

class InputPastEndOfFileFailure : public Failure {
public:
    explicit InputPastEndOfFileFailure(QString detail)
        : Failure(QStringLiteral("Input past end of file"), std::move(detail)) {}
};

class FileWriteFailure : public Failure {
public:
    FileWriteFailure(const QString &path, const QString &reason)
        : Failure(QStringLiteral("Cannot write file: ") + path + QStringLiteral(" (") + reason
                  + QStringLiteral(")")) {}
};
