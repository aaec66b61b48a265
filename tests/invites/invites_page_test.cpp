/*
 * Drives the invitations page, its dialogs and its entry in the settings by mouse and keyboard
 * against the fake service, then checks what is shown and which requests were sent. Page tests go
 * through openPage() and wait with QTRY_ checks, since the page loads by itself and its answers
 * come later. The withdrawal cards have no button widgets of their own, so clicks go to rectangles
 * the list reports. The tests of the form build the dialog directly over a holder, and another
 * test opens both dialogs from the tab.
 */
#include "tests/invites/invites_support.h"
#include "tests/support/toast_support.h"
#include "tests/invites/invites_tests.h"

#include "app/di/service_locator.h"
#include "app/presentation/frame/setting_page.h"
#include "app/presentation/invites/invites_page.h"
#include "app/presentation/invites/invites_widgets.h"
#include "app/presentation/invites/withdraw_dialogs.h"
#include "app/ui/kit/state_handler_widget.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace app;
using invitestest::env;

namespace {

// Used to read the application that was sent, and with a count of 0 to prove that none was.
QString createPath() { return invitestest::Environment::api("/user/withdrawal/application/create"); }
QString verifyPath() { return invitestest::Environment::api("/user/withdrawal/application/verify-idcard"); }

// The page belongs to the environment's window, so the tests do not delete it. Nothing is loaded
// here by hand: the page asks for its data itself, and callers have to wait for it.
InvitesPage *openPage()
{
    auto *page = new InvitesPage(env().inviteCubit(), env().window());
    page->resize(668, 560);
    page->show();
    return page;
}

// Clicks the confirmation card's button ("confirmOk" or "confirmCancel") once it shows.
bool answerConfirmation(const char *button)
{
    QPushButton *found = nullptr;
    // The card appears some time after the click that asks for it, so the search is repeated until
    // the button exists and is visible. On a timeout the result is false and the caller's QVERIFY
    // fails the test, which a check inside this helper could not do for it.
    const bool shown = QTest::qWaitFor([&] {
        found = env().window()->findChild<QPushButton *>(QString::fromLatin1(button));
        return found && found->isVisible();
    });
    if (!shown)
        return false;
    QTest::mouseClick(found, Qt::LeftButton);
    return true;
}

// The rectangle is in the widget's own coordinates and must not be empty, since its centre is what
// gets clicked.
void clickIn(QWidget *widget, QRect rect) { QTest::mouseClick(widget, Qt::LeftButton, {}, rect.center()); }

// Collects the text of every label at any depth, hidden ones included. A text found here exists
// but need not be visible.
QStringList labelTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        texts.append(label->text());
    return texts;
}

// Types each value as the user would (key clicks reach Latin text only; the rest is
// put in as an input method would).
void fill(WithdrawApplyDialog &dialog, const QStringList &values)
{
    // The position in the list is the field's number, so the values have to stand in the order of
    // the dialog's Field values.
    for (int f = 0; f < values.size(); ++f) {
        QLineEdit *field = dialog.field(WithdrawApplyDialog::Field(f));
        // A field may hold text from an earlier step, such as the amount filled in by the button
        // for the whole balance, and typing would add to it.
        field->clear();
        const QString &value = values.at(f);
        // A single character outside ASCII sends the whole value down the second path; the account
        // name with its spaces goes that way.
        bool latin = true;
        for (QChar c : value)
            latin = latin && c.unicode() < 0x80;
        if (latin) {
            QTest::keyClicks(field, value);
        } else {
            // setText() does not emit textEdited, so the signal is sent by hand; otherwise
            // whatever the dialog does on an edit would not happen.
            field->setText(value);
            Q_EMIT field->textEdited(value);
        }
    }
}

// Amount, account name, bank, card number, bank code and identity number, in that order. The
// spaces around the name and the bank code are deliberate: they must be gone from the request but
// stay in the field. Tests replace entry 0 or 5 to have the form refused.
QStringList validForm() { return {"120", " 张三 ", "招商银行", "6225880123456789", " 308100005019 ", "110101199003074518"}; }

}  // namespace

// The environment is shared by all tests of the class; reset() before and finish() after each one
// keep them apart.
void InvitesPageTest::initTestCase() { QVERIFY(env().start()); }

void InvitesPageTest::init() { env().reset(); }

void InvitesPageTest::cleanup() { env().finish(); }

void InvitesPageTest::detailTabCardsAndCopy()
{
    InvitesPage *page = openPage();
    QCOMPARE(page->currentTab(), 0);
    QTRY_COMPARE(page->detailTab()->shown(), InvitesDetailTab::Shown::content);
    QTRY_COMPARE(page->detailTab()->findChildren<QWidget *>(QStringLiteral("inviteCard")).size(), 2);
    // Only the avatar with a code offers copying; the copy shows no message.
    const QList<QPushButton *> copies = page->detailTab()->copyButtons();
    // Two cards are shown but only one copy button, since the second avatar of the sample has no
    // code.
    QCOMPARE(copies.size(), 1);
    QVERIFY(!copies.first()->accessibleName().isEmpty());
    QTest::mouseClick(copies.first(), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("INV8K2Q"));
    QVERIFY(env().toasts().isEmpty());
    const QStringList texts = labelTexts(page->detailTab());
    QVERIFY(texts.contains(QStringLiteral("邀请用户")) && texts.contains(QStringLiteral("分身用户")));
    // The earnings tab is not asked for until shown.
    QCOMPARE(env().fake().count("POST", invitestest::Environment::api("/user/withdrawal/application/page")), 0);
}

void InvitesPageTest::detailTabErrorAndRetry()
{
    // One failing request is enough, because the holder treats the invitation data as one group.
    env().answer("GET", "/auth/user/config/invitation-code", QJsonValue(), 500, QStringLiteral("服务繁忙"));
    InvitesPage *page = openPage();
    QTRY_COMPARE(page->detailTab()->shown(), InvitesDetailTab::Shown::error);
    QVERIFY(labelTexts(page->detailTab()).contains(QStringLiteral("加载数据失败: 服务繁忙")));
    // The earnings tab says so too, in place of amounts it does not have.
    auto *summaryState = page->earningsTab()->findChild<ui::StateHandlerWidget *>(QStringLiteral("commissionSummaryState"));
    QVERIFY(summaryState && summaryState->isVisibleTo(page->earningsTab()));
    QCOMPARE(summaryState->shown(), ui::StateHandlerWidget::Shown::error);
    // An amount on show would be wrong when nothing was loaded. Visibility is asked relative to
    // the tab, because the tab itself is not the one selected and its labels would otherwise all
    // count as hidden.
    for (const QLabel *label : page->earningsTab()->findChildren<QLabel *>())
        QVERIFY2(!label->isVisibleTo(page->earningsTab()) || !label->text().startsWith(u'¥'), qPrintable(label->text()));

    // Empty objects are successful answers, so the retry ends in the content state with its "no
    // data" text and not in the error again.
    env().answer("GET", "/auth/user/config/invitation-code", QJsonObject{});
    env().answer("GET", "/auth/user/config/invites", QJsonObject{});
    QTest::mouseClick(page->detailTab()->retryButton(), Qt::LeftButton);
    QTRY_COMPARE(page->detailTab()->shown(), InvitesDetailTab::Shown::content);
    QVERIFY(labelTexts(page->detailTab()).contains(QStringLiteral("暂无邀请数据")));
}

void InvitesPageTest::earningsTabPagesAndFoot()
{
    InvitesPage *page = openPage();
    // The summary texts are read further down without waiting, so the amounts have to be there
    // first.
    QTRY_VERIFY(page->cubit()->state().commissionSummary.has_value());
    page->selectTab(1);
    InvitesEarningsTab *tab = page->earningsTab();
    QTRY_COMPARE(tab->recordList()->records().size(), 10);
    QCOMPARE(tab->foot(), InvitesEarningsTab::Foot::nothing);
    const QStringList summary = tab->summaryTexts();
    QCOMPARE(summary.at(0), QStringLiteral("¥8000.00"));
    // The two levels add up to the total above: 6800 and 1200 make 8000.
    QCOMPARE(summary.at(1), QStringLiteral("一级：¥6800.00  二级：¥1200.00"));
    QCOMPARE(summary.at(2), QStringLiteral("¥4745.50"));
    // Scrolling to the end brings the next pages, then the end. The first page's rows
    // are laid out before there is an end to scroll to.
    QScrollBar *bar = tab->scrollArea()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    QTRY_COMPARE(tab->recordList()->records().size(), 20);
    // The new rows have to be laid out before the bar's maximum means the end of 20 records.
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    // Pages of 10, 10 and 2: the third is the last, and only then does the foot say that there is
    // no more.
    QTRY_COMPARE(tab->recordList()->records().size(), 22);
    QTRY_COMPARE(tab->foot(), InvitesEarningsTab::Foot::noMore);
    // Shown anew: page 1 again, from the top.
    page->selectTab(0);
    page->selectTab(1);
    // Ten again and not 22: showing the tab starts the list over instead of adding to it.
    QTRY_COMPARE(tab->recordList()->records().size(), 10);
    QCOMPARE(bar->value(), 0);
}

void InvitesPageTest::cancelFromCard()
{
    InvitesPage *page = openPage();
    page->selectTab(1);
    WithdrawRecordList *list = page->earningsTab()->recordList();
    QTRY_COMPARE(list->records().size(), 10);
    QCOMPARE(list->records().first().statusText(), QStringLiteral("审核中"));
    QVERIFY(list->cancelRect(2).isEmpty());  // a reviewed record offers no cancel
    // "取消" leaves it as it is.
    clickIn(list, list->cancelRect(0));
    QVERIFY(answerConfirmation("confirmCancel"));
    // Gives a cancellation sent by mistake time to reach the log before it is counted.
    QTest::qWait(50);
    // The path ends in a wildcard because the record's id is part of it.
    QCOMPARE(env().fake().count("POST", invitestest::Environment::api("/user/withdrawal/application/cancel/*")), 0);
    clickIn(list, list->cancelRect(0));
    QVERIFY(answerConfirmation("confirmOk"));
    QTRY_COMPARE(list->records().first().statusText(), QStringLiteral("已撤销"));
    // The card changes in place: the list keeps its ten records, and success shows no message.
    QCOMPARE(list->records().size(), 10);
    QVERIFY(env().toasts().isEmpty());
}

// A card cut off by the tab's bottom edge: a press must not scroll it, or the release,
// where the pointer still is on screen, lands beside the button and the click is lost.
void InvitesPageTest::clickOnACutOffCard()
{
    InvitesPage *page = openPage();
    // Low enough that the first card's bottom edge lies below the view while its cancel button is
    // still in it; the next two checks make sure of both.
    page->resize(668, 420);
    page->selectTab(1);
    InvitesEarningsTab *tab = page->earningsTab();
    WithdrawRecordList *list = tab->recordList();
    QTRY_COMPARE(list->records().size(), 10);
    QScrollArea *scroll = tab->scrollArea();
    QTRY_VERIFY(list->mapTo(scroll->viewport(), list->cardRect(0).bottomLeft()).y() > scroll->viewport()->height());
    QVERIFY(list->mapTo(scroll->viewport(), list->cancelRect(0).bottomLeft()).y() < scroll->viewport()->height());
    // The pointer's place on screen is fixed once. Mapping it back separately for press and
    // release means that a list scrolled by the press would get the release at another spot, as
    // with a real mouse.
    const QPoint onScreen = list->mapToGlobal(list->cancelRect(0).center());
    QTest::mousePress(list, Qt::LeftButton, {}, list->mapFromGlobal(onScreen));
    QTest::mouseRelease(list, Qt::LeftButton, {}, list->mapFromGlobal(onScreen));
    // The confirmation shows only if press and release both hit the button. It is declined, so the
    // record stays as it is.
    QVERIFY(answerConfirmation("confirmCancel"));
    // The keyboard still brings a picked card into view.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QTRY_VERIFY(scroll->verticalScrollBar()->value() > 0);
}

void InvitesPageTest::refusedCancelShowsToast()
{
    // Every cancellation is refused, whichever record it names.
    env().answer("POST", "/user/withdrawal/application/cancel/*", QJsonValue(), 4003, QStringLiteral("申请已处理，无法取消"));
    InvitesPage *page = openPage();
    page->selectTab(1);
    WithdrawRecordList *list = page->earningsTab()->recordList();
    QTRY_COMPARE(list->records().size(), 10);
    clickIn(list, list->cancelRect(0));
    QVERIFY(answerConfirmation("confirmOk"));
    // The user sees a fixed text and not the service's own message, and the card still shows the
    // record as waiting for review.
    QTRY_COMPARE(testing_support::snackBarTexts(), QStringList{QStringLiteral("撤销失败，请稍后重试")});
    QCOMPARE(list->records().first().statusText(), QStringLiteral("审核中"));
}

void InvitesPageTest::applyDialogChecks()
{
    // Declared before the dialog and so destroyed after it, because the dialog works through a
    // plain pointer to the holder.
    std::unique_ptr<InviteCubit> cubit(env().inviteCubit());
    WithdrawApplyDialog dialog(cubit.get(), 150);
    dialog.show();
    QTest::mouseClick(dialog.submitButton(), Qt::LeftButton);
    const QStringList expected{"请输入提现金额", "请输入账户名", "请输入收款银行", "请输入银行卡号", "请输入联行号", "请输入身份证号"};
    // An empty form reports all six inputs at once, each in its own place.
    for (int f = 0; f < 6; ++f)
        QCOMPARE(dialog.errorText(WithdrawApplyDialog::Field(f)), expected.at(f));
    // Typing clears that input's error only; the filter keeps the leading amount.
    QTest::keyClicks(dialog.field(WithdrawApplyDialog::amount), "12.345");
    // The third decimal is not taken: 12.345 typed key by key leaves 12.34.
    QCOMPARE(dialog.field(WithdrawApplyDialog::amount)->text(), QStringLiteral("12.34"));
    QCOMPARE(dialog.errorText(WithdrawApplyDialog::amount), QString());
    QCOMPARE(dialog.errorText(WithdrawApplyDialog::accountName), QStringLiteral("请输入账户名"));
    QTest::mouseClick(dialog.allButton(), Qt::LeftButton);
    // The whole balance is written with two decimals, so 150 becomes 150.00.
    QCOMPARE(dialog.field(WithdrawApplyDialog::amount)->text(), QStringLiteral("150.00"));

    // A valid form without the agreement sends nothing.
    fill(dialog, validForm());
    QTest::mouseClick(dialog.submitButton(), Qt::LeftButton);
    QTRY_COMPARE(testing_support::snackBarTexts(), QStringList{QStringLiteral("请先同意提现服务协议")});
    // Gives a request sent by mistake time to reach the log; the identity check is the first one a
    // submission would send.
    QTest::qWait(50);
    QCOMPARE(env().fake().count("POST", verifyPath()), 0);
    QVERIFY(!dialog.isConfirmed());
}

void InvitesPageTest::applyDialogIdentityRefused()
{
    std::unique_ptr<InviteCubit> cubit(env().inviteCubit());
    WithdrawApplyDialog dialog(cubit.get(), 150);
    dialog.show();
    QStringList form = validForm();
    // One digit short, 17 instead of 18. The dialog lets it through, so the refusal comes from the
    // service and its message is shown at the identity field.
    form[5] = QStringLiteral("11010119900307451");  // the sample service refuses it
    fill(dialog, form);
    QTest::mouseClick(dialog.agreementBox(), Qt::LeftButton);
    QTest::mouseClick(dialog.submitButton(), Qt::LeftButton);
    QTRY_COMPARE(dialog.errorText(WithdrawApplyDialog::idNumber), QStringLiteral("身份证号与姓名不一致"));
    // The button has to be free again, or the second attempt below could not be made.
    QVERIFY(!dialog.submitButton()->isBusy());

    // This refusal carries no message, so the dialog has to show a text of its own.
    env().answer("POST", "/user/withdrawal/application/verify-idcard", QJsonObject{{QStringLiteral("verified"), false}});
    QTest::mouseClick(dialog.submitButton(), Qt::LeftButton);
    QTRY_COMPARE(dialog.errorText(WithdrawApplyDialog::idNumber), QStringLiteral("身份证校验失败，请检查姓名与身份证号是否匹配"));
    // Two refused identities and no application: it is sent only after the check has passed.
    QCOMPARE(env().fake().count("POST", createPath()), 0);
    QCOMPARE(dialog.field(WithdrawApplyDialog::accountName)->text(), QStringLiteral(" 张三 "));
}

void InvitesPageTest::applyDialogRefusedApplication()
{
    std::unique_ptr<InviteCubit> cubit(env().inviteCubit());
    // The dialog is told of a larger balance than the service holds, so 99999 passes its own check
    // and is refused by the service, which has 4745.50.
    WithdrawApplyDialog dialog(cubit.get(), 999999);
    dialog.show();
    QStringList form = validForm();
    form[0] = QStringLiteral("99999");  // more than the service holds
    fill(dialog, form);
    QTest::mouseClick(dialog.agreementBox(), Qt::LeftButton);
    QTest::mouseClick(dialog.submitButton(), Qt::LeftButton);
    QTRY_COMPARE(testing_support::snackBarTexts(), QStringList{QStringLiteral("可提现余额不足")});
    QVERIFY(!dialog.isConfirmed());
    QVERIFY(!dialog.submitButton()->isBusy());
    QCOMPARE(dialog.field(WithdrawApplyDialog::amount)->text(), QStringLiteral("99999"));
    // A refused application does not load the records; they were never asked for here and are
    // still nullopt.
    QCOMPARE(cubit->state().withdrawRecords, std::nullopt);
}

void InvitesPageTest::applyDialogConfirmation()
{
    std::unique_ptr<InviteCubit> cubit(env().inviteCubit());
    WithdrawApplyDialog dialog(cubit.get(), 4745.5);
    dialog.show();
    fill(dialog, validForm());
    QTest::mouseClick(dialog.agreementBox(), Qt::LeftButton);
    QTest::mouseClick(dialog.submitButton(), Qt::LeftButton);
    QTRY_VERIFY(dialog.isConfirmed());
    QVERIFY(dialog.doneButton()->isVisible());
    const auto sent = env().fake().lastRequest("POST", createPath());
    // Checked before use, because the request is read through it in the next line.
    QVERIFY(sent);
    const QJsonObject body = sent->json().toObject();
    // The spaces typed around the name and the bank code are trimmed in the request.
    QCOMPARE(body.value(QStringLiteral("accountName")).toString(), QStringLiteral("张三"));
    QCOMPARE(body.value(QStringLiteral("bankNumber")).toString(), QStringLiteral("308100005019"));
    QCOMPARE(body.value(QStringLiteral("invoiceUrls")).toArray(), QJsonArray{});
    // Looks at the raw text, where the amount must stand as a JSON number without quotes.
    QVERIFY(sent->body.contains("\"withdrawalAmount\":120"));
    // The holder already holds page 1 with the new application first.
    QCOMPARE(cubit->state().withdrawRecords->first().amount, 120.0);
    QVERIFY(env().toasts().isEmpty());
}

void InvitesPageTest::detailDialogMasksCard()
{
    // Built by hand and shown without any request: the dialog takes all it needs from the record.
    WithdrawRecord record;
    record.amount = 300;
    record.isApproved = 1;
    record.paymentStatus = 2;
    record.cardNumber = QStringLiteral("6225880123456789");
    record.createdAt = QStringLiteral("1764637200000");
    WithdrawDetailDialog dialog(record);
    dialog.show();
    const QStringList texts = labelTexts(&dialog);
    QVERIFY(texts.contains(QStringLiteral("**** **** 6789")));
    QVERIFY(texts.contains(QStringLiteral("提现金额已入账")));
    // Goes through every label, hidden ones too, so the first twelve digits must not turn up
    // anywhere; only the last four may be shown.
    for (const QString &text : texts)
        QVERIFY2(!text.contains(QStringLiteral("622588012345")), qPrintable(text));
}

void InvitesPageTest::dialogsOpenFromTheTab()
{
    InvitesPage *page = openPage();
    page->selectTab(1);
    WithdrawRecordList *list = page->earningsTab()->recordList();
    QTRY_COMPARE(list->records().size(), 10);
    QTRY_VERIFY(page->cubit()->state().commissionSummary.has_value());

    // "去提现" opens the form with what can be withdrawn; Esc closes it.
    QTest::mouseClick(page->earningsTab()->withdrawButton(), Qt::LeftButton);
    WithdrawApplyDialog *apply = nullptr;
    // The dialog is created some time after the click, so the search is repeated and its result
    // kept for the checks that follow.
    QTRY_VERIFY((apply = env().window()->findChild<WithdrawApplyDialog *>()) && apply->isVisible());
    QVERIFY(labelTexts(apply).contains(QStringLiteral("可提现金额：¥4745.50  最低提现金额：¥100.00")));
    QTest::mouseClick(apply->allButton(), Qt::LeftButton);
    QCOMPARE(apply->field(WithdrawApplyDialog::amount)->text(), QStringLiteral("4745.50"));
    QTest::keyClick(apply->field(WithdrawApplyDialog::amount), Qt::Key_Escape);
    // Nothing may be found any more, so closing has to delete the dialog and not just hide it.
    QTRY_VERIFY(!env().window()->findChild<WithdrawApplyDialog *>());

    // "查看详情" and Enter on a picked card open the detail of that record.
    clickIn(list, list->detailRect(1));
    WithdrawDetailDialog *detail = nullptr;
    QTRY_VERIFY((detail = env().window()->findChild<WithdrawDetailDialog *>()) && detail->isVisible());
    // The amount is that of the second record, the one whose rectangle was clicked.
    QVERIFY(labelTexts(detail).contains(yuanText(list->records().at(1).amount)));
    QPushButton *close = detail->findChild<QPushButton *>(QStringLiteral("dialogClose"));
    QVERIFY(!close->accessibleName().isEmpty());
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_VERIFY(!env().window()->findChild<WithdrawDetailDialog *>());
    list->setFocus();
    // The down key picks a card and Return then opens its detail, so the list must have the focus
    // first.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY(env().window()->findChild<WithdrawDetailDialog *>());
}

void InvitesPageTest::settingsEntryShowsThePage()
{
    // The settings page is given no holder, so a factory for it is registered before the entry is
    // chosen.
    serviceLocator().registerFactory<InviteCubit>([] { return std::unique_ptr<InviteCubit>(env().inviteCubit()); });
    {
        // Lives in a block of its own, so the page is gone before the locator is reset.
        SettingPage settings(nullptr);
        settings.sidebar()->selectMenuItem(SettingMenuItem::invites);
        auto *page = qobject_cast<InvitesPage *>(settings.content());
        QVERIFY(page);
        QTRY_COMPARE(page->detailTab()->shown(), InvitesDetailTab::Shown::content);
        // Another entry drops the page and closes its holder.
        QPointer<InviteCubit> cubit = page->cubit();
        settings.sidebar()->selectMenuItem(SettingMenuItem::help);
        // The page may be deleted only when the event loop runs again, so the holder's end is
        // waited for.
        QTRY_VERIFY(!cubit);
    }
    // Takes the factory out again so that no later test finds it.
    serviceLocator().reset();
}
