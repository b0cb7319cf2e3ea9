#pragma once

#include <QSaveFile>
#include <QString>
#include <string_view>

// A file saved whole or not at all. The bytes go to a temporary file beside it, which takes the
// file's place only once every write and the flush to the disk have worked; a failure leaves
// the file as it was, byte for byte, and tells the system's reason ("No space left on device").
class TAtomicFile {
public:
    explicit TAtomicFile(const QString& path);
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    // After a failure further writes are skipped; Commit tells why.
    void Write(std::string_view bytes);
    // "" once the new file is in place, else the reason; the temporary file is gone either way.
    QString Commit();

private:
    void FailWith(int error);

    QSaveFile File;
    QString Failure;
};
