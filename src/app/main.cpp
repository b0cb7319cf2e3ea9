#include "ui/uMain.h"
#include "ui/uSettings.h"
#include "ui/ufrmAbout.h"
#include "ui/ufrmID.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZARController"));

    TfrmMain frmMain(TProgramFiles::Default());
    TfrmSettings frmSettings(&frmMain);
    TfrmAbout frmAbout(&frmMain);
    TfrmID frmID(&frmMain);
    frmMain.SetCompanions({&frmSettings, &frmAbout, &frmID, nullptr, {}});

    frmMain.show();
    return QApplication::exec();
}
