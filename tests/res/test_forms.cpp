// The dialog forms leave room for what they show with the fonts of this platform.
#include "grids/dialogs.h"
#include "tests/support/testsupport.h"

#include <QDialog>
#include <QLabel>

class TestForms : public QObject {
    Q_OBJECT

private slots:
    // The wrapped caption of the filter box shows all its lines.
    void filter_caption_not_clipped()
    {
        dialogs::ctimefilter dialog(nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *label = dialog.findChild<QLabel *>(QStringLiteral("filter_label"));
        QVERIFY(label);
        const int needed = label->heightForWidth(label->width());
        QVERIFY2(needed <= label->height(), qPrintable(QStringLiteral("%1 > %2").arg(needed).arg(label->height())));
        QVERIFY(label->geometry().bottom() < dialog.height());
    }
};

QUORVEL_TEST_MAIN(TestForms)
#include "test_forms.moc"
