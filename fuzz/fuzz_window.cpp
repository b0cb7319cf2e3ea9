// Gateway data of any kind through the whole window: grids, trees, the send panel's lists and
// the status line. One window serves every input, as one program serves a long session; its
// status line must always tell the core's counters.
#include "FuzzCheck.h"
#include "core/uZarnetCore.h"
#include "ui/uMain.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>

namespace {

TfrmMain* Window = nullptr;
const QLabel* StatusLine = nullptr; // the counters' panel

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the fuzzer ends with exit(), and Qt must not tear down under a live window.
    new QApplication(*argc, *argv);
    static QTemporaryDir folder;
    const QString ini = folder.filePath("ZARController.ini");
    QFile settings(ini);
    // No history: its thread would still write when exit() takes the folder and Qt's database
    // drivers away under the window, which is never destroyed.
    if (settings.open(QIODevice::WriteOnly))
        settings.write("[STATUS]\nDEBUGGING=1\nLOGPARSE=1\nAUTOID=1\nSAVENODES=0\n[HISTORY]\nENABLED=0\n");
    settings.close();
    Window = new TfrmMain(TProgramFiles::InOneFolder(folder.path()));
    Window->show();
    StatusLine = Window->findChild<QLabel*>(QStringLiteral("sbPanel1"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > TZarnet::MaxPendingBytes / 2)
        return -1;
    Window->Core().AppendReceived(std::string(reinterpret_cast<const char*>(data), size) + "\n");
    QCoreApplication::processEvents();
    const TZarnet& core = Window->Core();
    const QString expected = QStringLiteral("R:%1 | S:%2 | E:%3 | P:%4")
                                 .arg(core.RxCount)
                                 .arg(core.TxCount)
                                 .arg(core.ErrorCount)
                                 .arg(core.Triggers.size());
    const QString shown = StatusLine->text();
    FUZZ_CHECK(shown == expected, "status line \"%s\", counters \"%s\"", shown.toLocal8Bit().constData(),
               expected.toLocal8Bit().constData());
    return 0;
}
