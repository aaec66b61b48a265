// The phone's withdrawal page against the loopback service with the real WithdrawCubit:
// the form's filters and messages, the submission chain and what each stop keeps, the
// records tab with cancel and detail, and the document downloads.
#include "tests/invites/invites_support.h"
#include "tests/invites/money_tests.h"

#include "app/core/config/app_settings.h"
#include "app/core/services/device/file_picker_backend.h"
#include "app/core/services/download/document_service.h"
#include "app/presentation/invites/invites_widgets.h"
#include "app/presentation/money/money_widgets.h"
#include "app/presentation/money/withdraw_download.h"
#include "app/presentation/money/withdraw_records_view.h"
#include "app/presentation/money/withdraw_screen.h"
#include "app/ui/kit/pull_to_refresh_widget.h"
#include "fakeservice/samples/account.h"
#include "tests/support/focus_walk.h"
#include "tests/support/pointer_drag.h"
#include "fakeservice/samples/wallet.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

using namespace app;
using namespace app::money;
using invitestest::env;
using invitestest::Environment;
using invitestest::run;

namespace {

using Field = WithdrawApplyTab::Field;

// Answers a pick at once with whatever the test put in result and keeps the extension filter it
// was asked for. An unset result is returned as no value.
class ScriptedPicker : public FilePickerBackend {
public:
    std::optional<FilePickerResult> result;
    QStringList extensions;
    // The co_return alone makes this a coroutine, so the caller awaits it like any other backend
    // although nothing here suspends. The file type and the second argument are ignored and cannot
    // be checked afterwards.
    QCoro::Task<std::optional<FilePickerResult>> pickFiles(FileType, bool, QStringList allowed) override
    {
        extensions = allowed;
        co_return result;
    }
};

// Lives from initTestCase to cleanupTestCase, so files downloaded by one test are still there in
// the next. The invoice and the downloads have separate folders, which keeps a saved file from
// replacing the invoice that is uploaded.
struct Fixture {
    QTemporaryDir files;
    QTemporaryDir downloads;
    QString invoicePath;
};

// Null outside initTestCase and cleanupTestCase. fillForm and several tests dereference it without
// a check.
Fixture *fixture = nullptr;

// Shows the page at phone size and returns once the form is up. Answers that the page needs while
// it loads must be set on env() before this call, as amountsAtTheEdges does with the summary.
WithdrawScreen *openScreen()
{
    auto *cubit = env().withdrawCubit();
    auto *screen = new WithdrawScreen(cubit, env().window());
    cubit->setParent(screen);  // the route's scope owns it in the app
    screen->resize(375, 760);
    screen->show();
    // QVERIFY cannot be used here because it expands to a plain return and this function returns a
    // pointer. A timeout therefore only prints a warning, and the test goes on with a page that
    // has no form yet.
    if (!QTest::qWaitFor([&] { return screen->applyTab()->shown() == WithdrawApplyTab::Shown::form; }))
        qWarning("the form did not show");
    return screen;
}

// Replaces the text of a field as a user would. ASCII text goes in key by key, so the field's
// filters see each character; other text cannot be sent as simple key clicks and is set whole.
void type(QLineEdit *field, const QString &text)
{
    field->setFocus();
    // With everything selected, the first key replaces the old text, and a single Backspace is
    // enough to empty the field.
    field->selectAll();
    bool latin = true;
    for (QChar c : text)
        latin = latin && c.unicode() < 0x80;
    if (text.isEmpty()) {
        QTest::keyClick(field, Qt::Key_Backspace);
    } else if (latin) {
        QTest::keyClicks(field, text);
    } else {
        field->setText(text);
        // setText emits textChanged but not textEdited, so the signal that real typing would give
        // is sent by hand.
        Q_EMIT field->textEdited(text);
    }
}

// Amount, bank, bank number, name, ID, card; a picked invoice and the agreement.
void fillForm(WithdrawApplyTab *tab, const QStringList &values)
{
    // The position in the list is the Field value, so the list must follow the order of the enum.
    // A shorter list fills only the leading fields.
    for (int f = 0; f < values.size(); ++f)
        type(tab->field(Field(f)), values.at(f));
    // Hands the file over directly, without the picker. The size is read from disk, so it is the
    // 23 bytes written in initTestCase.
    tab->takeInvoice({.path = fixture->invoicePath, .name = QStringLiteral("发票.pdf"), .size = QFileInfo(fixture->invoicePath).size()});
    // A click toggles the box, so it is made only when the agreement is not yet given; otherwise
    // it would take the consent back.
    if (!tab->agreed())
        QTest::mouseClick(tab->agreementBox(), Qt::LeftButton);
}

// One value per Field, in enum order, that passes the form's checks. The ID has 18 characters and
// ends in a lower-case x on purpose: the field keeps it as typed while the stored and sent value
// has X. Tests change single entries to reach one particular stop.
QStringList validValues()
{
    return {QStringLiteral("120"), QStringLiteral("招商银行北京分行"), QStringLiteral("308100005019"), QStringLiteral("张三"),
            QStringLiteral("11010119900307451x"), QStringLiteral("6225880123456789")};
}

// Reads the fields from amount to cardNumber in the order fillForm writes them, so the result can
// be compared directly with the list that was typed in.
QStringList fieldTexts(WithdrawApplyTab *tab)
{
    QStringList texts;
    for (int f = Field::amount; f <= Field::cardNumber; ++f)
        texts.append(tab->field(Field(f))->text());
    return texts;
}

// Counts what is in the request log for this method and path. Tests that care only about what
// follows an action call clearLog just before it.
int requestCount(const char *method, const char *path) { return int(env().fake().requests(method, Environment::api(path)).size()); }

QStringList pathsInOrder()
{
    QStringList paths;
    // Keeps only the part after the last slash, so "/user/withdrawal/application/create" becomes
    // "create".
    for (const fakeservice::Request &r : env().fake().requests())
        paths.append(r.path.section(QLatin1Char('/'), -1));
    return paths;
}

// Searches the history instead of the text now on show, so a message that has already been
// replaced still counts. The entry must match in full, including its kind, as in "error: " or
// "success: ".
bool snackSays(SnackArea *area, const QString &text)
{
    return QTest::qWaitFor([&] { return area->history().contains(text); });
}

QString docUrl(const char *name) { return env().fake().baseUrl().toString() + QStringLiteral("/files/docs/") + QString::fromLatin1(name); }

}  // namespace

void WithdrawScreenTest::initTestCase()
{
    // The service has to run first because docUrl builds the addresses below from its base
    // address.
    QVERIFY(env().start());
    fixture = new Fixture;
    fixture->invoicePath = fixture->files.filePath(QStringLiteral("发票.pdf"));
    QFile invoice(fixture->invoicePath);
    QVERIFY(invoice.open(QIODevice::WriteOnly));
    // 23 is the length of this text in bytes; invoiceSizeBoundary gives the same number as the
    // picked file's size.
    QCOMPARE(invoice.write("%PDF-1.4 sample invoice"), qint64(23));
    invoice.close();
    qputenv("MIRELO_TAX_GUIDE_URL", docUrl("commission-tax-withholding.docx").toUtf8());
    qputenv("MIRELO_AGREEMENT_URL", docUrl("commission-agreement.pdf").toUtf8());
    // The reload comes after both variables are set, so the settings pick up the loopback
    // addresses for the help documents.
    AppSettings::reload();
    const QString folder = fixture->downloads.path();
    // The folder is captured by value, so the maker does not depend on the fixture pointer. Each
    // call builds a new service that saves into the temporary folder.
    DocumentServiceMaker::replace([folder] { return std::make_unique<DocumentService>(folder); });
    // Reports success without doing anything, so no browser starts during the tests.
    WithdrawApplyTab::setUrlOpener([](const QUrl &) { return true; });
}

// Qt Test runs this before each test function and again before each data row, so the rows of a
// table do not inherit scripted answers from one another.
void WithdrawScreenTest::init() { env().reset(); }

void WithdrawScreenTest::cleanup() { env().finish(); }

void WithdrawScreenTest::cleanupTestCase()
{
    // The maker, the opener and the picker are set through static calls and outlast any single
    // page, so they are cleared here before the folders go.
    DocumentServiceMaker::replace({});
    WithdrawApplyTab::setUrlOpener({});
    FilePickerBackend::setCurrent(nullptr);
    // Destroying the two QTemporaryDir members removes the folders with everything saved in them.
    delete fixture;
    fixture = nullptr;
}

void WithdrawScreenTest::amountField()
{
    WithdrawScreen *screen = openScreen();
    WithdrawApplyTab *tab = screen->applyTab();
    QLineEdit *amount = tab->field(Field::amount);
    // The letter is refused while the digits stay, and the message follows each key: 12 is below
    // the minimum of 100.
    QTest::keyClicks(amount, QStringLiteral("12a"));
    QCOMPARE(amount->text(), QStringLiteral("12"));
    QCOMPARE(tab->message(Field::amount), QStringLiteral("最低提现金额为 ¥100"));
    // A third decimal is not accepted, so the 7 is lost and the text is cut, not rounded to
    // 100.26.
    type(amount, QStringLiteral("100.257"));
    QCOMPARE(amount->text(), QStringLiteral("100.25"));
    QCOMPARE(tab->message(Field::amount), QString());
    // A leading point is dropped as it is typed.
    type(amount, QStringLiteral(".5"));
    QCOMPARE(amount->text(), QStringLiteral("5"));
    QCOMPARE(tab->message(Field::amount), QStringLiteral("最低提现金额为 ¥100"));
    // An emptied field asks for an amount, which is a different message from the one for an amount
    // below the minimum.
    type(amount, QString());
    QCOMPARE(tab->message(Field::amount), QStringLiteral("请输入提现金额"));
    QTest::mouseClick(tab->allButton(), Qt::LeftButton);
    // The expected text is worked out from the service's own sample summary with two decimals, so
    // the test still holds if the sample balance changes.
    const QString summaryAmount = QString::number(fakeservice::samples::wallet::commissionSummary(env().fake())
                                                      .value(QStringLiteral("availableAmount")).toDouble(), 'f', 2);
    QCOMPARE(amount->text(), summaryAmount);
    QCOMPARE(tab->message(Field::amount), QString());
    // The ID is kept as typed and stored upper-cased; the button waits for everything.
    fillForm(tab, validValues());
    QCOMPARE(tab->field(Field::idCard)->text(), QStringLiteral("11010119900307451x"));
    QCOMPARE(tab->bankCardInfo().idCardNumber, QStringLiteral("11010119900307451X"));
    QVERIFY(tab->canSubmit());
    // fillForm left everything valid, so taking back the agreement is the only change and must be
    // enough to disable the button.
    QTest::mouseClick(tab->agreementBox(), Qt::LeftButton);
    QVERIFY(!tab->canSubmit());
    QVERIFY(!tab->submitButton()->isEnabled());
}

void WithdrawScreenTest::invoiceSizeBoundary()
{
    WithdrawScreen *screen = openScreen();
    WithdrawApplyTab *tab = screen->applyTab();
    // 10485760 is 10 * 1024 * 1024, so exactly 10 MB is still taken and one byte more is refused.
    // The file on disk has only 23 bytes: the check goes by the size that is passed in.
    tab->takeInvoice({.path = fixture->invoicePath, .name = QStringLiteral("a.pdf"), .size = 10485760});
    QVERIFY(tab->invoiceFile());
    // The accepted file is removed first; otherwise a refused second file could not be told from
    // the first one still being held.
    QTest::mouseClick(tab->removeFileButton(), Qt::LeftButton);
    QVERIFY(!tab->invoiceFile());
    tab->takeInvoice({.path = fixture->invoicePath, .name = QStringLiteral("a.pdf"), .size = 10485761});
    QVERIFY(!tab->invoiceFile());
    QCOMPARE(screen->snackArea()->text(), QStringLiteral("文件大小不能超过10MB"));
    QCOMPARE(screen->snackArea()->kind(), SnackArea::Kind::error);

    // Through the picker: one pdf, its name and size taken.
    auto picker = std::make_shared<ScriptedPicker>();
    picker->result = FilePickerResult{{PlatformFile{QStringLiteral("发票.pdf"), fixture->invoicePath, 23}}};
    FilePickerBackend::setCurrent(picker);
    QTest::mouseClick(tab->uploadArea(), Qt::LeftButton);
    // The pick runs as a coroutine started by the click, so the file is waited for and not
    // expected at once.
    QVERIFY(QTest::qWaitFor([&] { return tab->invoiceFile().has_value(); }));
    QCOMPARE(picker->extensions, QStringList{QStringLiteral("pdf")});
    QCOMPARE(tab->invoiceFile()->name, QStringLiteral("发票.pdf"));
    FilePickerBackend::setCurrent(nullptr);
}

void WithdrawScreenTest::invalidIdStopsBeforeCheck()
{
    WithdrawScreen *screen = openScreen();
    WithdrawApplyTab *tab = screen->applyTab();
    QStringList values = validValues();
    // 16 digits are neither the 15 nor the 18 characters of an ID, and the card below has 15
    // digits, one short of the minimum. Both faults must be reported by the same click.
    values[Field::idCard] = QStringLiteral("1234567890123456");
    values[Field::cardNumber] = QStringLiteral("622588012345678");
    fillForm(tab, values);
    env().fake().clearLog();
    QTest::mouseClick(tab->submitButton(), Qt::LeftButton);
    QCOMPARE(tab->message(Field::idCard), QStringLiteral("身份证号格式不正确"));
    QCOMPARE(tab->message(Field::cardNumber), QStringLiteral("银行卡号应为16-19位数字"));
    QCOMPARE(tab->message(Field::bankName), QString());
    // A request that must not happen cannot be waited for, so a late one gets 50 ms to turn up
    // before the count is read.
    QTest::qWait(50);
    QCOMPARE(requestCount("POST", "/user/withdrawal/application/verify-idcard"), 0);

    // Corrected: the messages go before the identity check answers.
    env().answer("POST", "/user/withdrawal/application/verify-idcard", QJsonObject{{QStringLiteral("verified"), false}});
    type(tab->field(Field::idCard), QStringLiteral("110101199003074518"));
    type(tab->field(Field::cardNumber), QStringLiteral("6225880123456789"));
    QTest::mouseClick(tab->submitButton(), Qt::LeftButton);
    // Compared straight after the click without waiting, which proves that the old messages are
    // cleared before any answer can arrive.
    QCOMPARE(tab->message(Field::idCard), QString());
    QCOMPARE(tab->message(Field::cardNumber), QString());
    QTRY_COMPARE(requestCount("POST", "/user/withdrawal/application/verify-idcard"), 1);
}

void WithdrawScreenTest::notVerifiedKeepsForm()
{
    WithdrawScreen *screen = openScreen();
    WithdrawApplyTab *tab = screen->applyTab();
    QStringList values = validValues();
    values[Field::idCard] = QStringLiteral("110101900307451");  // 15 digits: valid form, not verified by the service
    fillForm(tab, values);
    env().fake().clearLog();
    QTest::mouseClick(tab->submitButton(), Qt::LeftButton);
    // These are the service's own words. When it gives none, the page uses its own text, as
    // unexplainedStopsAreSaid checks.
    QVERIFY(snackSays(screen->snackArea(), QStringLiteral("error: 身份证号与姓名不一致")));
    // The message can appear before the submission has fully ended, so the button is waited for
    // before the form is inspected.
    QTRY_VERIFY(tab->submitButton()->isEnabled());
    QCOMPARE(requestCount("POST", "/user/withdrawal/application/upload"), 0);
    QCOMPARE(fieldTexts(tab), values);
    QVERIFY(tab->invoiceFile());
    QVERIFY(tab->agreed());
}

void WithdrawScreenTest::successClearsForm()
{
    WithdrawScreen *screen = openScreen();
    WithdrawApplyTab *tab = screen->applyTab();
    fillForm(tab, validValues());
    env().fake().clearLog();
    QTest::mouseClick(tab->submitButton(), Qt::LeftButton);
    QVERIFY(snackSays(screen->snackArea(), QStringLiteral("success: 提现申请提交成功，请等待审核")));
    const QStringList order = pathsInOrder();
    const qsizetype verify = order.indexOf(QStringLiteral("verify-idcard"));
    const qsizetype upload = order.indexOf(QStringLiteral("upload"));
    const qsizetype create = order.indexOf(QStringLiteral("create"));
    // indexOf gives -1 for a path that was never requested. Testing verify >= 0 is enough, since a
    // missing upload or create would then break the ascending order.
    QVERIFY(verify >= 0 && verify < upload && upload < create);
    const QJsonObject body = env().fake().requests("POST", Environment::api("/user/withdrawal/application/create")).first().json().toObject();
    // The amount must travel as a JSON number and not as a string.
    QVERIFY(body.value(QStringLiteral("withdrawalAmount")).isDouble());
    QCOMPARE(body.value(QStringLiteral("withdrawalAmount")).toInt(), 120);
    QCOMPARE(body.value(QStringLiteral("idCardNumber")).toString(), QStringLiteral("11010119900307451X"));
    QVERIFY(body.value(QStringLiteral("invoiceUrls")).toArray().first().toString().endsWith(QStringLiteral("/files/invoices/发票.pdf")));
    // One empty text for each of the six fields that fieldTexts reads.
    QCOMPARE(fieldTexts(tab), QStringList(6, QString()));
    QCOMPARE(tab->bankCardInfo(), BankCardInfo{});
    QVERIFY(!tab->invoiceFile());
    QVERIFY(!tab->agreed());
    QVERIFY(!tab->agreementBox()->isChecked());
    QVERIFY(!tab->submitButton()->isEnabled());

    // The application leads the records; Delete on its card asks to cancel it.
    WithdrawRecordsTab *records = screen->recordsTab();
    screen->selectTab(1);
    QTRY_COMPARE(records->shown(), WithdrawRecordsTab::Shown::list);
    QTRY_COMPARE(records->records().first().amount, 120.0);
    QCOMPARE(records->records().first().isApproved, 0);
    records->list()->setFocus();
    // Down makes the first card current; Delete then acts on the current card.
    QTest::keyClick(records->list(), Qt::Key_Down);
    QTest::keyClick(records->list(), Qt::Key_Delete);
    WithdrawCancelDialog *dialog = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (dialog = env().window()->findChild<WithdrawCancelDialog *>()) != nullptr; }));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // Status 0 was under review and becomes 3 once the cancellation has gone through and the list
    // shows it.
    QTRY_COMPARE(records->records().first().isApproved, qint64(3));
}

// The amount is read once, in cents: what goes out is what was typed, and an amount past
// what the service takes is refused before anything is sent ("全部" included).
void WithdrawScreenTest::amountsAtTheEdges_data()
{
    QTest::addColumn<double>("available");
    QTest::addColumn<QString>("typed");  // empty: "全部"
    QTest::addColumn<QJsonValue>("sent");  // undefined: nothing sent
    QTest::addColumn<QString>("message");
    // Rows that are sent leave the message empty, and it is not compared for them.
    const QString tooLarge = WithdrawCubit::amountTooLargeText();
    QTest::newRow("whole") << 1e13 << "120" << QJsonValue(120) << "";
    QTest::newRow("cents") << 1e13 << "100.05" << QJsonValue(100.05) << "";
    // The number has 13 digits and does not fit a 32-bit int, hence the qint64.
    QTest::newRow("largest whole") << 1e14 << "9999999999999" << QJsonValue(qint64(9999999999999)) << "";
    // In cents this is 999999999999999, which is below 2^53, so a double still holds the count of
    // cents exactly.
    QTest::newRow("largest") << 1e14 << "9999999999999.99" << QJsonValue(9999999999999.99) << "";
    QTest::newRow("one cent more") << 1e14 << "10000000000000" << QJsonValue(QJsonValue::Undefined) << tooLarge;
    // This exceeds the largest 64-bit signed integer, about 9.22e18, even before it is turned into
    // cents. It must end in the message and not in a wrapped number.
    QTest::newRow("20 digits") << 1e21 << "12345678901234567890" << QJsonValue(QJsonValue::Undefined) << tooLarge;
    QTest::newRow("all of a huge balance") << 1e20 << "" << QJsonValue(QJsonValue::Undefined) << tooLarge;
}

void WithdrawScreenTest::amountsAtTheEdges()
{
    QFETCH(double, available);
    QFETCH(QString, typed);
    QFETCH(QJsonValue, sent);
    QFETCH(QString, message);
    // Set before the page opens because the summary is loaded then. The balance is larger than the
    // amount typed in each row, so it is never the reason for a refusal.
    env().answer("GET", "/user/withdrawal/application/commission/summary", QJsonObject{{QStringLiteral("availableAmount"), available}});
    env().answer("POST", "/user/withdrawal/application/create", QStringLiteral("提交成功"));
    WithdrawScreen *screen = openScreen();
    WithdrawApplyTab *tab = screen->applyTab();
    QStringList values = validValues();
    values[Field::amount] = typed;
    fillForm(tab, values);
    if (typed.isEmpty()) {
        // The button fills in the whole balance without complaint, even 1e20; the limit is
        // reported only on submission.
        QTest::mouseClick(tab->allButton(), Qt::LeftButton);
        QCOMPARE(tab->message(Field::amount), QString());
    }
    QTest::mouseClick(tab->submitButton(), Qt::LeftButton);
    if (sent.isUndefined()) {
        QTRY_COMPARE(tab->message(Field::amount), message);
        QTest::qWait(50);
        // Neither the first nor the last request of the chain may go out, so the refusal happens
        // before the identity check.
        QCOMPARE(requestCount("POST", "/user/withdrawal/application/verify-idcard"), 0);
        QCOMPARE(requestCount("POST", "/user/withdrawal/application/create"), 0);
        return;
    }
    QVERIFY(snackSays(screen->snackArea(), QStringLiteral("success: 提现申请提交成功，请等待审核")));
    const QJsonValue amount =
        env().fake().requests("POST", Environment::api("/user/withdrawal/application/create")).first().json().toObject().value(QStringLiteral("withdrawalAmount"));
    QCOMPARE(amount, sent);
    // A whole amount goes as an integer, written without a point.
    const QByteArray body = env().fake().requests("POST", Environment::api("/user/withdrawal/application/create")).first().body;
    // Looks at the raw bytes, because parsing would hide how the number was written. For the
    // "cents" row the text sought is "withdrawalAmount":100.05 with no space after the colon, so
    // the body has to be compact JSON.
    const QByteArray written = QByteArray("\"withdrawalAmount\":") + typed.toLatin1();
    QVERIFY2(body.contains(written), body.constData());
}

// A stop the service does not explain still says why, in the words kept for it.
void WithdrawScreenTest::unexplainedStopsAreSaid_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<QString>("said");
    QTest::newRow("identity check without a message")
        << "/user/withdrawal/application/verify-idcard" << QJsonValue(QJsonObject{{QStringLiteral("verified"), false}})
        << "error: 身份证校验失败，请检查姓名与身份证号是否匹配";
    QTest::newRow("upload answered with no file") << "/user/withdrawal/application/upload" << QJsonValue(QJsonArray{})
                                                  << "error: 发票上传失败，请重试";
}

void WithdrawScreenTest::unexplainedStopsAreSaid()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, answer);
    QFETCH(QString, said);
    // Replaces the answer of a single step; the other steps of the chain keep their normal
    // answers.
    env().answer("POST", path.toLatin1().constData(), answer);
    WithdrawScreen *screen = openScreen();
    WithdrawApplyTab *tab = screen->applyTab();
    fillForm(tab, validValues());
    QTest::mouseClick(tab->submitButton(), Qt::LeftButton);
    QVERIFY(snackSays(screen->snackArea(), said));
    QTRY_VERIFY(tab->submitButton()->isEnabled());
    // An entry that is only "error: " would mean that an empty message had been shown. The list is
    // searched for whole entries, so errors with text do not match.
    QVERIFY(!screen->snackArea()->history().contains(QStringLiteral("error: ")));
    QCOMPARE(requestCount("POST", "/user/withdrawal/application/create"), 0);
    QCOMPARE(fieldTexts(tab), validValues());
}

void WithdrawScreenTest::refusedApplicationKeepsForm()
{
    WithdrawScreen *screen = openScreen();
    WithdrawApplyTab *tab = screen->applyTab();
    // The refusal comes at the last step, after the identity check and the upload have succeeded,
    // and must still leave the whole form in place.
    env().answer("POST", "/user/withdrawal/application/create", QJsonValue(), 4005, QStringLiteral("可提现余额不足"));
    fillForm(tab, validValues());
    QTest::mouseClick(tab->submitButton(), Qt::LeftButton);
    QVERIFY(snackSays(screen->snackArea(), QStringLiteral("error: 可提现余额不足")));
    QTRY_VERIFY(tab->submitButton()->isEnabled());
    QCOMPARE(fieldTexts(tab), validValues());
    QVERIFY(tab->invoiceFile());
    QVERIFY(tab->agreed());
    // A second submission uploads again.
    env().fake().clearLog();
    QTest::mouseClick(tab->submitButton(), Qt::LeftButton);
    QTRY_COMPARE(requestCount("POST", "/user/withdrawal/application/create"), 1);
    // Read without waiting because the upload comes before the create request, which has already
    // been seen. A count of 1 after clearLog shows that the file from the first attempt is not
    // reused.
    QCOMPARE(requestCount("POST", "/user/withdrawal/application/upload"), 1);
}

void WithdrawScreenTest::lookupFallbacks()
{
    WithdrawScreen *screen = openScreen();
    WithdrawApplyTab *tab = screen->applyTab();
    QUrl opened;
    WithdrawApplyTab::setUrlOpener([&opened](const QUrl &url) {
        opened = url;
        return true;
    });
    QTest::mouseClick(tab->lookupButton(), Qt::LeftButton);
    QCOMPARE(opened.toString(), AppSettings::current().bankNumberLookupUrl);
    // A successful opening is silent.
    QCOMPARE(screen->snackArea()->text(), QString());
    // An opener that returns false stands for a platform that cannot open the link, which leads to
    // the clipboard and then to the message with the address.
    WithdrawApplyTab::setUrlOpener([](const QUrl &) { return false; });
    QTest::mouseClick(tab->lookupButton(), Qt::LeftButton);
    // The clipboard of the offscreen platform takes the text.
    const QString shown = screen->snackArea()->text();
    QVERIFY(shown == QStringLiteral("链接已复制到剪贴板，请在浏览器中粘贴访问") ||
            shown == QStringLiteral("请手动访问：") + AppSettings::current().bankNumberLookupUrl);
    WithdrawApplyTab::setUrlOpener([](const QUrl &) { return true; });
}

// A sideways drag over a tab's page moves to the other tab, whose records then load; a
// drag down the records list leaves the tab as it is.
void WithdrawScreenTest::swipingSwitchesTabs()
{
    WithdrawScreen *screen = openScreen();
    WithdrawRecordsTab *records = screen->recordsTab();
    QWidget *apply = screen->applyTab();
    QVERIFY(!records->isVisible());
    // 250 to the left against 6 down counts as sideways, so small vertical drift does not spoil
    // the swipe.
    testing_support::dragBy(apply, QPoint(300, 200), QPoint(-250, 6));
    QTRY_COMPARE(screen->currentTab(), 1);
    // An x of 0 means the page has finished sliding into place.
    QTRY_COMPARE(records->x(), 0);
    QTRY_COMPARE(records->shown(), WithdrawRecordsTab::Shown::list);
    QVERIFY(!apply->isVisible());
    QWidget *list = records->list()->viewport();
    // 200 down against 12 across belongs to the list. The checks after the wait make sure the page
    // has neither switched nor stayed shifted.
    testing_support::dragBy(list, QPoint(150, 60), QPoint(12, 200));
    QTest::qWait(50);
    QCOMPARE(screen->currentTab(), 1);
    QCOMPARE(records->x(), 0);
    testing_support::dragBy(list, QPoint(60, 60), QPoint(250, 0));
    QTRY_COMPARE(screen->currentTab(), 0);
    QTRY_COMPARE(apply->x(), 0);
}

void WithdrawScreenTest::recordsTabCancelAndDetail()
{
    WithdrawScreen *screen = openScreen();
    WithdrawRecordsTab *records = screen->recordsTab();
    env().fake().clearLog();
    screen->selectTab(1);
    QTRY_COMPARE(records->shown(), WithdrawRecordsTab::Shown::list);
    // Opening the tab loads the first page exactly once.
    QCOMPARE(requestCount("POST", "/user/withdrawal/application/page"), 1);
    QCOMPARE(records->records().size(), 10);
    QVERIFY(records->refresher()->controller());
    // The newest application is under review: cancel it through the dialog.
    const WithdrawRecord first = records->records().first();
    QCOMPARE(first.isApproved, 0);
    const QRect card = records->list()->rowRect(0);
    // The cards are painted rows without child buttons, so the place of the cancel button is taken
    // from the same layout for this record and width, then moved by the row's top left corner.
    const PhoneWithdrawCard::Geometry g = PhoneWithdrawCard::layout(first, card.width());
    QTest::mouseClick(records->list()->viewport(), Qt::LeftButton, {}, card.topLeft() + g.cancel.center());
    WithdrawCancelDialog *dialog = nullptr;
    QVERIFY(QTest::qWaitFor([&] {
        dialog = env().window()->findChild<WithdrawCancelDialog *>();
        return dialog && dialog->isVisible();
    }));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // Checked right after the click, while the request is still open: the dialog stays up as busy
    // and its other button is locked until the answer comes.
    QVERIFY(dialog->isBusy());
    QVERIFY(!dialog->cancelButton()->isEnabled());
    QTRY_VERIFY(!env().window()->findChild<WithdrawCancelDialog *>());
    QTRY_COMPARE(records->records().first().isApproved, qint64(3));
    // The cancelled record stays in the list with its new status, and the refresh replaces the
    // records instead of adding to them.
    QCOMPARE(records->records().size(), 10);

    // The second holds invoices: the sheet offers one button per non-blank address.
    const WithdrawRecord second = records->records().at(1);
    records->openDetail(second);
    auto *sheet = screen->findChild<WithdrawDetailSheet *>();
    QVERIFY(sheet);
    QCOMPARE(sheet->invoiceButtons().size(), 3);
    QCOMPARE(sheet->invoiceButtons().first()->text(), QStringLiteral("发票 1"));
    QVERIFY(sheet->banner());
    // The screen is 760 high, so 80 percent is 608 and the sheet must reach at least 607; the one
    // pixel allows for rounding.
    QVERIFY(sheet->sheet()->height() >= int(screen->height() * 0.8) - 1);
    // The hostile name is saved as a plain name inside the folder.
    QTest::mouseClick(sheet->invoiceButtons().at(2), Qt::LeftButton);
    QVERIFY(snackSays(sheet->snackArea(), QStringLiteral("plain: 开始下载...")));
    QTRY_VERIFY(sheet->snackArea()->history().size() >= 2);
    QVERIFY(sheet->snackArea()->history().last().startsWith(QStringLiteral("plain: ")));
    QTRY_VERIFY(QFile::exists(fixture->downloads.filePath(QStringLiteral("escape.pdf"))));
    // Path parts in the offered name must not lead out of the download folder, so only the last
    // part, escape.pdf, is used.
    QVERIFY(!QFile::exists(QDir(fixture->downloads.path()).absoluteFilePath(QStringLiteral("../../escape.pdf"))));
    // The sheet has its own message area, and nothing about the download may appear on the page
    // behind it.
    QCOMPARE(screen->snackArea()->history().filter(QStringLiteral("开始下载")).size(), 0);
    QTest::keyClick(sheet, Qt::Key_Escape);
    QTRY_VERIFY(!screen->findChild<WithdrawDetailSheet *>());
}

void WithdrawScreenTest::downloads()
{
    WithdrawScreen *screen = openScreen();
    WithdrawApplyTab *tab = screen->applyTab();
    SnackArea *snack = screen->snackArea();
    // A help document, saved intact under the name in its address.
    QTest::mouseClick(tab->guideLinks().at(0), Qt::LeftButton);
    const QString saved = fixture->downloads.filePath(QStringLiteral("commission-tax-withholding.docx"));
    // Waits for the file and for two messages, the start and the outcome, before the content is
    // read.
    QTRY_VERIFY(QFile::exists(saved) && snack->history().size() >= 2);
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("commission-tax-withholding.docx"));
    // No address, and one that is not http(s).
    run(downloadWithdrawDocument(snack, QStringLiteral("发票 "), QStringLiteral("  ")));
    QCOMPARE(snack->text(), QStringLiteral("发票文件不存在或URL无效"));
    run(downloadWithdrawDocument(snack, QStringLiteral("发票 "), QStringLiteral("ftp://example.org/a.pdf")));
    QCOMPARE(snack->text(), QStringLiteral("发票链接格式无效，无法下载"));
    // A local file address is refused with the same message as ftp, so only http and https
    // addresses are fetched.
    run(downloadWithdrawDocument(snack, QStringLiteral("发票 "), QStringLiteral("file:///etc/passwd")));
    QCOMPARE(snack->text(), QStringLiteral("发票链接格式无效，无法下载"));
    // A seeded invoice, intact.
    const QString invoice = env().fake().baseUrl().toString() + QStringLiteral("/files/invoices/invoice-2026-11.pdf");
    run(downloadWithdrawDocument(snack, QStringLiteral("发票 "), invoice));
    QFile got(fixture->downloads.filePath(QStringLiteral("invoice-2026-11.pdf")));
    QVERIFY(got.open(QIODevice::ReadOnly));
    QVERIFY(got.readAll().startsWith("%PDF-1.4\n% invoice 2026-11"));
    // A missing file is a failure in red.
    run(downloadWithdrawDocument(snack, QStringLiteral("发票 "), env().fake().baseUrl().toString() + QStringLiteral("/files/invoices/none.pdf")));
    QCOMPARE(snack->kind(), SnackArea::Kind::error);
}

void WithdrawScreenTest::failedSummary()
{
    // openScreen waits for the form, which does not come up here, so the page is built by hand in
    // the steps below.
    env().fail("GET", "/user/withdrawal/application/commission/summary");
    auto *cubit = env().withdrawCubit();
    auto *screen = new WithdrawScreen(cubit, env().window());
    cubit->setParent(screen);  // the route's scope owns it in the app
    screen->resize(375, 760);
    screen->show();
    QTRY_COMPARE(screen->applyTab()->shown(), WithdrawApplyTab::Shown::failed);
    QTRY_VERIFY(!screen->snackArea()->history().isEmpty());
    QVERIFY(screen->snackArea()->history().first().startsWith(QStringLiteral("error: ")));
    // The service is back: "重试" loads the form.
    fakeservice::samples::account::registerAccountSamples(env().fake());
    QTest::mouseClick(screen->applyTab()->retryButton(), Qt::LeftButton);
    QTRY_COMPARE(screen->applyTab()->shown(), WithdrawApplyTab::Shown::form);
}

void WithdrawScreenTest::keyboard()
{
    WithdrawScreen *screen = openScreen();
    QCOMPARE(testing_support::unnamedTabStops(screen), QStringList{});
    QTest::keyClick(screen->applyTab()->field(Field::amount), Qt::Key_Tab, Qt::ControlModifier);
    QTRY_COMPARE(screen->recordsTab()->shown(), WithdrawRecordsTab::Shown::list);
    // Checked again because the records tab brings focus stops that were not on show before.
    QCOMPARE(testing_support::unnamedTabStops(screen), QStringList{});
    // Enter on the current card opens its sheet; Tab stays inside it; Esc closes it.
    PaintedRowList *list = screen->recordsTab()->list();
    list->setFocus();
    // The first Down selects the first card and the second Down the next one, which is the record
    // with invoices, so the sheet has several buttons to tab through.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    auto *sheet = screen->findChild<WithdrawDetailSheet *>();
    QVERIFY(sheet);
    QCOMPARE(testing_support::unnamedTabStops(sheet), QStringList{});
    for (int i = 0; i < 6; ++i) {
        // The key goes to whatever holds the focus at that moment, so each step starts where the
        // last one ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(sheet->isAncestorOf(QApplication::focusWidget()));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!screen->findChild<WithdrawDetailSheet *>());
    // Focus returns to the list after the sheet has gone, so keyboard use can continue from there.
    QTRY_COMPARE(QApplication::focusWidget(), list);
}
