#include "core/uAtomicFile.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

// The bytes bypass QSaveFile's own buffer: its last flush happens inside commit(), unchecked, so a
// full disk would rename an empty file over the good one; and a short write would say only
// "Unknown error". Written here, each write's errno is the reason.
TAtomicFile::TAtomicFile(const QString& path) : File(path) {
    if (!File.open(QIODevice::WriteOnly))
        Failure = File.errorString();
}

void TAtomicFile::Write(std::string_view bytes) {
    while (Failure.isEmpty() && !bytes.empty()) {
        const ssize_t written = ::write(File.handle(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            FailWith(written < 0 ? errno : ENOSPC);
            return;
        }
        bytes.remove_prefix(size_t(written));
    }
}

QString TAtomicFile::Commit() {
    // Some file systems report a full disk or a failing device only when the data goes out.
    if (Failure.isEmpty() && ::fsync(File.handle()) != 0 && errno != EINVAL && errno != ENOTSUP)
        FailWith(errno);
    // After a cancelled write, commit only removes the temporary file.
    if (File.isOpen() && !File.commit() && Failure.isEmpty())
        Failure = File.errorString();
    return Failure;
}

void TAtomicFile::FailWith(int error) {
    Failure = QString::fromLocal8Bit(std::strerror(error));
    // Never renamed now, whoever commits.
    File.cancelWriting();
}
