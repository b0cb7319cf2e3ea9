#include "diagnostics/ufrmDiagnosis.h"
#include "ui/uMain.h"
#include "ui/uSettings.h"
#include "ui/ufrmAbout.h"
#include "ui/ufrmID.h"
#include "ui/ufrmInfo.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZARController"));

    // The main window first: its start-up uses none of the others.
    TfrmMain frmMain(TProgramFiles::Default());
    TfrmSettings frmSettings(&frmMain);
    TfrmInfo frmInfo(&frmMain);
    TfrmAbout frmAbout(&frmMain);
    TfrmID frmID(&frmMain);
    TfrmDiagnosis frmDiagnosis(&frmMain);

    TCompanionWindows companions{&frmSettings, &frmAbout, &frmID, &frmDiagnosis, {}};
    companions.ShowNodeInfo = [&frmInfo](TNode* node) {
        frmInfo.SetInfoNode(node);
        frmInfo.RefreshInfo();
    };
    frmMain.SetCompanions(companions);

    frmMain.show();
    return QApplication::exec();
}
