#pragma once

#include "common/modstuff.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A throw-away program folder with a config.txt, for driving the real main
// window. It also puts the program-wide values back to their initial state,
// since every test starts a "program" of its own.
class ProgramFolder {
public:
    explicit ProgramFolder(const QByteArray &config = defaultConfig())
    {
        modStuff::programVersion.clear();
        modStuff::appDir.clear();
        modStuff::tickerDelay = 0;
        modStuff::aboutClicked = false;
        modStuff::aboutFinished = false;
        if (!config.isNull())
            write("config.txt", config);
    }

    static QByteArray defaultConfig() { return QByteArray("c:\\tiecd\r\nnever\r\nTF\r\n 0 \r\n"); }

    // The program's directory with the separator appended, as appDir is.
    QString appDir() const { return QDir::toNativeSeparators(m_dir.path()) + QDir::separator(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList entries() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The extractor's name in the program's folder.
#ifdef Q_OS_WIN
    static QString extractorName() { return QStringLiteral("pkunzip.exe"); }
#else
    static QString extractorName() { return QStringLiteral("pkunzip"); }
#endif

    // A stand-in pkunzip that records how it was started (its arguments one
    // per line in args.txt, its working folder in cwd.txt, a copy of the
    // archive as it found it in seen.zip) and then runs the given shell lines.
#ifdef Q_OS_WIN
#ifdef STAND_IN_EXTRACTOR
    // On Windows a program built for it (standinextractor.cpp), which runs
    // the few shell lines the tests use.
    void placeStandInExtractor(const QString &then) const
    {
        QFile program(QStringLiteral(STAND_IN_EXTRACTOR));
        if (program.open(QIODevice::ReadOnly))
            write(extractorName(), program.readAll() + "\n#stand-in script\n" + then.toUtf8() + '\n');
    }
#endif
#else
    void placeStandInExtractor(const QString &then) const
    {
        const QString here = appDir();
        const QString script = QStringLiteral("#!/bin/sh\n"
                                              "pwd > '%1cwd.txt'\n"
                                              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1args.txt'\n"
                                              "cp \"$2\" '%1seen.zip'\n")
                                   .arg(here)
                               + then + QLatin1Char('\n');
        write(QStringLiteral("pkunzip"), script.toUtf8());
        QFile::setPermissions(path(QStringLiteral("pkunzip")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
#endif

private:
    QTemporaryDir m_dir;
};
