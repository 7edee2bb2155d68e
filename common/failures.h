#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A failure the program does not recover from: it is reported once, by its
// name, and the program ends (see app/failureconvention.h). Network errors are
// never failures; they go to the status line.
class Failure : public std::exception {
public:
    explicit Failure(QString name);
    const QString &name() const noexcept { return m_name; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_name;
    QByteArray m_utf8;
};

class OverflowFailure : public Failure {
public:
    OverflowFailure() : Failure(QStringLiteral("Overflow")) {}
};

class TypeMismatchFailure : public Failure {
public:
    TypeMismatchFailure() : Failure(QStringLiteral("Type mismatch")) {}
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
    explicit InputPastEndOfFileFailure(const QString &path)
        : Failure(QStringLiteral("Input past end of file: ") + path) {}
};

class FileWriteFailure : public Failure {
public:
    FileWriteFailure(const QString &path, const QString &reason)
        : Failure(QStringLiteral("Cannot write file: ") + path + QStringLiteral(" (") + reason
                  + QStringLiteral(")")) {}
};
