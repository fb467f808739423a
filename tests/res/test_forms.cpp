// The dialog forms leave room for what they show with the fonts of this platform.
#include "grids/dialogs.h"
#include "tests/support/testsupport.h"

#include <QDateEdit>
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

    // The picker shows a whole date ("31 Dec 2026") next to its arrow.
    void date_picker_not_clipped()
    {
        dialogs::selectdate dialog(nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *edit = dialog.findChild<QDateEdit *>(QStringLiteral("date_edit"));
        QVERIFY(edit);
        edit->setDate(QDate(2026, 12, 31));
        const int needed = edit->sizeHint().width();
        QVERIFY2(needed <= edit->width(), qPrintable(QStringLiteral("%1 > %2").arg(needed).arg(edit->width())));
        QVERIFY(edit->geometry().right() < dialog.width());
        for (QWidget *w : dialog.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(w->geometry().right() < dialog.width(), qPrintable(w->objectName()));
    }
};

QUORVEL_TEST_MAIN(TestForms)
#include "test_forms.moc"
