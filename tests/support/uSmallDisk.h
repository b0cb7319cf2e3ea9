#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>

// A real file system of its own, a tmpfs of a few hundred kilobytes, that a test can fill up
// as a disk fills. Mounting wants root (as CI runs); elsewhere Why() tells the test to skip.
class TSmallDisk {
public:
    explicit TSmallDisk(int kilobytes = 256) {
        const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
        if (!Folder.isValid())
            Reason = "no temporary folder";
        else if (::mount("tmpfs", Folder.path().toLocal8Bit().constData(), "tmpfs", 0, options.c_str()) != 0)
            Reason = std::string("cannot mount a tmpfs here (") + std::strerror(errno) + ")";
        else
            Mounted = true;
    }
    ~TSmallDisk() {
        if (Mounted)
            ::umount2(Folder.path().toLocal8Bit().constData(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    // Empty once the disk is mounted.
    const std::string& Why() const { return Reason; }
    QString Path() const { return Folder.path(); }
    QString FilePath(const QString& name) const { return QDir(Folder.path()).filePath(name); }

    // Writes a filler file until the disk takes no more; true once it is full.
    bool Fill() {
        QFile filler(FilePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        // The last block may have gone in in part: what is left now takes nothing at all.
        return filler.write(block.first(1)) < 0;
    }
    // Makes room again.
    void Empty() { QFile::remove(FilePath(QStringLiteral("filler"))); }

private:
    QTemporaryDir Folder;
    std::string Reason;
    bool Mounted = false;
};
