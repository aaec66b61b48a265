/*
 * Drives the coupon list and the invoice PDF preview against a local fake HTTP service, from the
 * state holder up to real key presses and mouse clicks. The shared environment starts once for a
 * test class, is reset before each test and finished after it. A test sets the answers it needs,
 * starts the request under test, waits with run() or a QTRY macro until the answer has been taken
 * in, then checks state, toasts and the log of requests received. The preview tests also build
 * their own PDF bytes, serve them, and look at the saved file, the drawn pixels or the process's
 * memory and pauses.
 */
#include "tests/invites/invites_support.h"
#include "tests/orders/orders_tests.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/network/http_client.h"
#include "app/core/utils/date_time_util.h"
#include "app/core/utils/text_controller.h"
#include "app/data/repositories/payment_repository.h"
#include "app/presentation/invites/invites_widgets.h"
#include "app/presentation/orders/coupon_views.h"
#include "app/ui/kit/base_list_view.h"
#include "app/presentation/orders/pdf_preview_screen.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/wallet.h"

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>

using namespace app;
using invitestest::env;
using invitestest::run;

namespace {

// Hands over a raw pointer: the tests of the bare cubit wrap it in a unique_ptr, the widget tests
// pass it on to CouponsPage or CouponScreen.
CouponCubit *couponCubit() { return new CouponCubit(std::make_shared<PaymentRepository>(env().client())); }

QString bindPath() { return invitestest::Environment::api("/user/redemption/code/bind"); }
QString pagePath() { return invitestest::Environment::api("/user/redemption/code/available/page"); }

// Pass QJsonValue::Undefined to leave a paging key out of the answer altogether, which is not the
// same as sending it as null.
QJsonObject couponPage(int records, QJsonValue current, QJsonValue pages)
{
    QJsonArray list;
    // Codes depend on the position alone (C0, C1, ...), so two answers made with the same count
    // carry the same codes.
    for (int i = 0; i < records; ++i)
        list.append(QJsonObject{{QStringLiteral("code"), QStringLiteral("C%1").arg(i)}, {QStringLiteral("type"), 2}});
    QJsonObject page{{QStringLiteral("records"), list}};
    if (!current.isUndefined())
        page.insert(QStringLiteral("current"), current);
    if (!pages.isUndefined())
        page.insert(QStringLiteral("pages"), pages);
    return page;
}

}  // namespace

void CouponTest::initTestCase() { QVERIFY(env().start()); }

void CouponTest::init() { env().reset(); }

void CouponTest::cleanup() { env().finish(); }

void CouponTest::bindsAndReloads()
{
    std::unique_ptr<CouponCubit> cubit(couponCubit());
    run(cubit->refreshCoupons());
    // The fake service starts with two coupons; the counts of 3 further down are these two plus
    // the one bound here.
    QCOMPARE(cubit->state().coupons.size(), 2);
    QVERIFY(!cubit->state().hasMore);

    // Blank: nothing sent.
    cubit->codeController()->setText(QStringLiteral("   "));
    run(cubit->bindRedemptionCode());
    QCOMPARE(env().fake().count("POST", bindPath()), 0);

    // Refused: the code stays for correcting.
    cubit->codeController()->setText(QStringLiteral("INVALID"));
    run(cubit->bindRedemptionCode());
    QCOMPARE(cubit->codeController()->text(), QStringLiteral("INVALID"));

    // Bound: the input empties and page 1 comes again with the new voucher first.
    cubit->codeController()->setText(QStringLiteral("  NEW2026 "));
    // Without this the pageNum check below could be met by the first refresh, which asked for page
    // 1 as well.
    env().fake().clearLog();
    run(cubit->bindRedemptionCode());
    // The blanks around the typed code are cut off before it is sent.
    QCOMPARE(env().fake().lastRequest("POST", bindPath())->json().toObject().value(QStringLiteral("code")).toString(),
             QStringLiteral("NEW2026"));
    QCOMPARE(cubit->codeController()->text(), QString());
    QCOMPARE(cubit->state().coupons.size(), 3);
    QCOMPARE(cubit->state().coupons.first().code, QStringLiteral("NEW2026"));
    QCOMPARE(env().fake().lastRequest("POST", pagePath())->json().toObject().value(QStringLiteral("pageNum")).toInt(), 1);
    // One toast per attempt, in order: blank, refused, accepted. The list is compared whole, so an
    // extra toast fails here too.
    QCOMPARE(env().toasts(), (QStringList{QStringLiteral("other: 请输入兑换码"), QStringLiteral("error: 兑换码无效或已被使用"),
                                          QStringLiteral("success: 兑换成功")}));

    // A failed load is kept, not shown, and the coupons stay.
    env().fail("POST", "/user/redemption/code/available/page");
    run(cubit->refreshCoupons());
    QCOMPARE(cubit->state().coupons.size(), 3);
    QVERIFY(cubit->state().error);
    QVERIFY(!cubit->state().isLoading);
    cubit->close();
}

// Enter sends the first request; the click on the button comes while that one is unanswered and
// must not send a second.
void CouponTest::redeemsOnceAtATime()
{
    CouponsPage page(couponCubit());
    page.show();
    fakeservice::Response slow = fakeservice::Response::envelope(QJsonObject{});
    // The answer has to stay out long enough for the click below to fall within the pending
    // request.
    slow.delayMs = 300;
    env().fake().route("POST", bindPath(), slow);
    QLineEdit *field = page.couponList()->codeField();
    QTest::keyClicks(field, QStringLiteral("NEW2026"));
    QTest::keyClick(field, Qt::Key_Return);
    // The click waits until the service has received the first request; clicking earlier would not
    // prove that one was under way.
    QTRY_COMPARE(env().fake().count("POST", bindPath()), 1);
    QTest::mouseClick(page.couponList()->redeemButton(), Qt::LeftButton);
    QTRY_COMPARE(env().toasts(), QStringList{QStringLiteral("success: 兑换成功")});
    // Gives a second request, held back until the first was over, time to reach the service before
    // the count is taken again.
    QTest::qWait(100);
    QCOMPARE(env().fake().count("POST", bindPath()), 1);

    // Over: the next code goes out.
    QTest::keyClicks(field, QStringLiteral("NEXT"));
    QTest::mouseClick(page.couponList()->redeemButton(), Qt::LeftButton);
    QTRY_COMPARE(env().fake().count("POST", bindPath()), 2);
}

// The row decides whether more pages are expected: no paging keys means no more, page 1 of 1 means
// no more even with 20 records, page 1 of 2 means one more. loadMoreCoupons() must then send
// nothing or exactly one request.
void CouponTest::lastPage()
{
    const struct {
        QJsonObject page;
        bool hasMore;
    } rows[] = {{couponPage(3, QJsonValue::Undefined, QJsonValue::Undefined), false},
                {couponPage(20, 1, 1), false},
                {couponPage(20, 1, 2), true}};
    for (const auto &row : rows) {
        env().answer("POST", "/user/redemption/code/available/page", row.page);
        std::unique_ptr<CouponCubit> cubit(couponCubit());
        run(cubit->refreshCoupons());
        QCOMPARE(cubit->state().hasMore, row.hasMore);
        // Drops the first page's request, so the count below covers loadMoreCoupons() alone.
        env().fake().clearLog();
        run(cubit->loadMoreCoupons());
        QCOMPARE(env().fake().count("POST", pagePath()), row.hasMore ? 1 : 0);
        if (row.hasMore) {
            QCOMPARE(env().fake().lastRequest("POST", pagePath())->json().toObject().value(QStringLiteral("pageNum")).toInt(), 2);
            // The same 20 records are served again for page 2, so 20 + 20 = 40 also shows that
            // rows are appended without merging equal codes.
            QCOMPARE(cubit->state().coupons.size(), 40);
            // The answer still says current = 1, so the page number in the state does not come
            // from the answer.
            QCOMPARE(cubit->state().currentPage, 2);
        }
    }
}

void CouponTest::lateFurtherPagesAreDropped()
{
    // Three pages of 20 rows, the third answered 300 ms late, which leaves room for a refresh to
    // overtake it.
    env().pages("POST", "/user/redemption/code/available/page", 3, 20, invitestest::pageRow);
    env().delayPage("POST", "/user/redemption/code/available/page", 3, 300);
    std::unique_ptr<CouponCubit> cubit(couponCubit());
    // The checks are shared with the order list; these callbacks are all they know of the cubit.
    // Both loading flags count as loading, and blank means equal to a default-constructed state.
    invitestest::checkLatePages({.refresh = [&] { return cubit->refreshCoupons(); },
                                 .more = [&] { return cubit->loadMoreCoupons(); },
                                 .pages = [&] { return invitestest::pagesShown(cubit->state().coupons); },
                                 .currentPage = [&] { return cubit->state().currentPage; },
                                 .loading = [&] { return cubit->state().isLoadingMore || cubit->state().isLoading; },
                                 .blank = [&] { return cubit->state() == CouponState{}; }});
}

void CouponTest::couponTexts()
{
    Coupon voucher;
    voucher.type = 1;
    voucher.code = QStringLiteral("R/1 #");
    voucher.avatarInviteCode = QStringLiteral("A&B=c");
    // Both values are percent-encoded before they enter the query. Left raw, the & in "A&B=c"
    // would start a new parameter and the # in "R/1 #" would cut off the rest as a fragment.
    QCOMPARE(CouponCubit::useLocation(voucher), QStringLiteral("/create_empty_avatar?code=A%26B%3Dc&redeemCode=R%2F1%20%23"));
    QCOMPARE(CouponCubit::titleOf(voucher), QStringLiteral("创建分身兑换券"));
    // No expiry time set reads as valid without end.
    QCOMPARE(CouponCubit::validityOf(voucher), QStringLiteral("长期有效"));
    voucher.avatarInviteCode.reset();
    // With no invite code the parameter stays, empty, and the redeem code still follows it.
    QCOMPARE(CouponCubit::useLocation(voucher), QStringLiteral("/create_empty_avatar?code=&redeemCode=R%2F1%20%23"));
    // The expiry is milliseconds since the epoch held as text. This one is 2026-12-31 16:00:00 in
    // UTC; the expected text is formatted in local time, so the check holds in whatever time zone
    // the test runs.
    voucher.expiryTime = QStringLiteral("1798732800000");
    QCOMPARE(CouponCubit::validityOf(voucher),
             QString(QStringLiteral("有效期至") + QDateTime::fromMSecsSinceEpoch(1798732800000LL).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));

    // A type other than the voucher's 1 gets no location to go to and a general title.
    Coupon other;
    other.type = 2;
    QCOMPARE(CouponCubit::useLocation(other), std::nullopt);
    QCOMPARE(CouponCubit::titleOf(other), QStringLiteral("新卡券"));
}

// The screen is given a factory rather than a cubit: signed out it holds none and sends nothing,
// signing in makes one, signing out drops it again.
void CouponTest::screenFollowsSignIn()
{
    AuthCubit auth;
    auth.emit(AuthState::unauthenticated());
    CouponScreen screen(&auth, [] { return couponCubit(); });
    QVERIFY(screen.showsSignInHint());
    QCOMPARE(screen.cubit(), nullptr);
    QCOMPARE(env().fake().count("POST", pagePath()), 0);

    auth.emit(AuthState::authenticated(QStringLiteral("t"), std::nullopt));
    // Checked without waiting, so the screen must switch over during emit() itself.
    QVERIFY(!screen.showsSignInHint());
    QVERIFY(screen.cubit());
    screen.cubit()->refreshCoupons();
    QTRY_COMPARE(screen.cubit()->state().coupons.size(), 2);

    // The field and the holder's input are one text; Enter redeems.
    QLineEdit *field = screen.couponList()->codeField();
    QTest::keyClicks(field, QStringLiteral("NEW2026"));
    QCOMPARE(screen.cubit()->codeController()->text(), QStringLiteral("NEW2026"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(screen.cubit()->state().coupons.size(), 3);
    QCOMPARE(field->text(), QString());

    auth.emit(AuthState::unauthenticated());
    QVERIFY(screen.showsSignInHint());
    // The old cubit is gone from the screen after sign-out, so a pointer taken earlier must not be
    // used past this point.
    QCOMPARE(screen.cubit(), nullptr);
}

void CouponTest::useControl()
{
    CouponsPage page(couponCubit());
    page.resize(668, 560);
    page.show();
    page.cubit()->refreshCoupons();
    CouponList *list = page.couponList();
    QWidget *viewport = list->list()->listView()->viewport();
    // The rectangle is empty until the coupons have arrived and been laid out, and a click outside
    // the viewport would hit nothing, so both are waited for.
    QTRY_VERIFY(!list->useRect(1).isEmpty() && viewport->rect().contains(list->useRect(1)));
    QSignalSpy used(list, &CouponList::useRequested);
    // The card's body is no control; "去使用" and Enter on the card are.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, list->useRect(1).center() - QPoint(200, 0));
    QCOMPARE(used.count(), 0);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, list->useRect(1).center());
    QCOMPARE(used.count(), 1);
    QCOMPARE(used.at(0).at(0).value<Coupon>().code, QStringLiteral("GIFT2026"));
    list->list()->listView()->setFocus();
    // Enter acts on the current row. Row 0 is chosen because the click used row 1: the two codes,
    // RDM2026 and GIFT2026, show which card was meant.
    list->list()->listView()->setCurrentIndex(list->list()->listView()->model()->index(0, 0));
    QTest::keyClick(list->list()->listView(), Qt::Key_Return);
    QCOMPARE(used.count(), 2);
    QCOMPARE(used.at(1).at(0).value<Coupon>().code, QStringLiteral("RDM2026"));
}

// ---- PDF preview ----

void PdfPreviewTest::initTestCase() { QVERIFY(env().start()); }

void PdfPreviewTest::init() { env().reset(); }

void PdfPreviewTest::cleanup() { env().finish(); }

// A real one-page document: `text` in bold `colour` across the top of an A5 page, at
// (10 %, 6 %) to (90 %, 20 %) of the page.
QByteArray pdfWithText(const QString &text, const QColor &colour)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    // Without margins the writer's width and height are those of the whole page, which the
    // percentages refer to.
    writer.setPageMargins(QMarginsF());
    // At 72 dots per inch one unit is one point, so A5 is about 420 by 595 units and the text box
    // runs from about x 42 to 378 and y 36 to 119. rendersTheFirstPage() searches the same
    // fractions of the page; change both together.
    writer.setResolution(72);
    QPainter painter(&writer);
    const QRectF page(QPointF(), QSizeF(writer.width(), writer.height()));
    QFont font;
    font.setPixelSize(56);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRectF(page.width() * 0.1, page.height() * 0.06, page.width() * 0.8, page.height() * 0.14),
                     Qt::AlignCenter, text);
    // The document's end is written when painting ends, so the buffer must not be read before
    // this.
    painter.end();
    return buffer.data();
}

void PdfPreviewTest::savesAndShowsTheDocument()
{
    const QString address = env().fake().baseUrl().toString() + invitestest::Environment::api("/invoice/file/PO20260004.pdf");
    // Starts without a copy from an earlier run, so the file read below is the one this screen
    // saved.
    QFile::remove(invoicePdfPath(address));
    PdfPreviewScreen screen(address, QStringLiteral("发票预览"), env().client());
    // The download is started by the constructor; the screen is not even shown in this test.
    QCOMPARE(screen.shown(), PdfPreviewScreen::Shown::loading);
    QTRY_COMPARE(screen.shown(), PdfPreviewScreen::Shown::document);
    QVERIFY(screen.documentView());
    QCOMPARE(screen.file(), invoicePdfPath(address));

    QProcess reader;
    // Needs the pdftotext command on the machine; "-" sends the text to standard output. If it
    // cannot be started, waitForFinished() returns false and the test fails there.
    reader.start(QStringLiteral("pdftotext"), {*screen.file(), QStringLiteral("-")});
    QVERIFY(reader.waitForFinished(20000));
    QVERIFY(QString::fromUtf8(reader.readAllStandardOutput()).contains(QStringLiteral("Invoice PO20260004")));
    // The app's own service gets the sign-in token with the download; tokenOnlyToTheService()
    // checks the opposite for another host.
    QVERIFY(env().fake().lastRequest("GET", invitestest::Environment::api("/invoice/file/PO20260004.pdf"))->header("authorization").startsWith("Bearer "));
    QFile::remove(*screen.file());
}

// The first page is drawn as wide as the view: its text's colour is found where the text is.
void PdfPreviewTest::rendersTheFirstPage()
{
    const QColor red(210, 20, 30);
    env().fake().route("GET", invitestest::Environment::api("/invoice/file/red.pdf"),
                       fakeservice::Response::text(pdfWithText(QStringLiteral("INVOICE"), red), 200, "application/pdf"));
    const QString address = env().fake().baseUrl().toString() + invitestest::Environment::api("/invoice/file/red.pdf");
    PdfPreviewScreen screen(address, QStringLiteral("发票预览"), env().client());
    screen.resize(390, 760);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QTRY_COMPARE(screen.shown(), PdfPreviewScreen::Shown::document);
    auto *view = qobject_cast<QAbstractScrollArea *>(screen.documentView());
    QVERIFY(view);

    // Used for the page's proportions alone; the unit cancels out.
    const QSizeF a5 = QPageSize(QPageSize::A5).size(QPageSize::Point);
    // Places the text box of pdfWithText() on the screen, assuming a 12 pixel margin around a page
    // fitted to the width. With a viewport 390 wide the page is 366 by about 518, and the box runs
    // from about (49, 43) to (341, 116).
    const auto redWhereTheTextIs = [&] {
        const QImage shot = view->viewport()->grab().toImage();
        const qreal scale = shot.devicePixelRatio();
        const qreal margin = 12;
        const qreal width = view->viewport()->width() - 2 * margin;
        const qreal height = width * a5.height() / a5.width();
        // The grabbed image is in device pixels, the layout in logical ones; at a ratio of 2 the
        // box covers twice the numbers.
        const QRect text(QPointF(margin + width * 0.1, margin + height * 0.06).toPoint() * scale,
                         QPointF(margin + width * 0.9, margin + height * 0.2).toPoint() * scale);
        int found = 0;
        for (int y = text.top(); y <= text.bottom() && y < shot.height(); ++y) {
            for (int x = text.left(); x <= text.right() && x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // A distance of up to 39 per channel allows for smoothed edges and still rules out
                // the white page and black text.
                found += qAbs(c.red() - red.red()) < 40 && qAbs(c.green() - red.green()) < 40 && qAbs(c.blue() - red.blue()) < 40;
            }
        }
        return found >= 20;
    };
    // Reaching the document state does not mean that the page has been drawn, so the picture is
    // taken again until the colour turns up.
    QTRY_VERIFY_WITH_TIMEOUT(redWhereTheTextIs(), 30000);
    QFile::remove(*screen.file());
}

// What cannot be shown says why, with "重试"; a good file served then is shown.
void PdfPreviewTest::damagedDocument_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    const QString damaged = QStringLiteral("PDF 文件加载失败：文件已损坏或不是 PDF");
    QTest::newRow("a web page") << QByteArray("<html><body>maintenance</body></html>") << damaged;
    // Has the marks of a PDF at both ends but no objects in between, so a look at the first bytes
    // is not enough to refuse it.
    QTest::newRow("a header alone") << QByteArray("%PDF-1.4\n%%EOF\n") << damaged;
    // An empty body counts as a failed download, not as a damaged file, and gets the other
    // message.
    QTest::newRow("an empty body") << QByteArray() << QStringLiteral("下载失败，请检查网络：PDF 内容为空");
}
void PdfPreviewTest::damagedDocument()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    const QString path = invitestest::Environment::api("/invoice/file/damaged.pdf");
    env().fake().route("GET", path, fakeservice::Response::text(body, 200, "application/pdf"));
    const QString address = env().fake().baseUrl().toString() + path;
    // Needed for the existence check below: a copy left by an earlier row would be taken for this
    // row's.
    QFile::remove(invoicePdfPath(address));
    PdfPreviewScreen screen(address, QStringLiteral("发票预览"), env().client());
    QTRY_COMPARE(screen.shown(), PdfPreviewScreen::Shown::error);
    QCOMPARE(screen.errorText(), error);
    QVERIFY(screen.retryButton()->isVisibleTo(&screen));
    QVERIFY(!screen.documentView());
    // A body that has bytes is saved before it is found unreadable; an empty one never becomes a
    // file.
    QCOMPARE(QFile::exists(invoicePdfPath(address)), !body.isEmpty());

    // The same address now serves a good file. The damaged copy may still be on disk, so the retry
    // has to download again instead of opening what it finds.
    env().fake().route("GET", path, fakeservice::Response::text(pdfWithText(QStringLiteral("OK"), Qt::black), 200, "application/pdf"));
    QTest::mouseClick(screen.retryButton(), Qt::LeftButton);
    // Checked straight after the click: the error view must give way at once, before the answer
    // arrives.
    QCOMPARE(screen.shown(), PdfPreviewScreen::Shown::loading);
    QTRY_COMPARE(screen.shown(), PdfPreviewScreen::Shown::document);
    QVERIFY(screen.documentView());
    QFile::remove(invoicePdfPath(address));
}

// Without the PDF library the page says so, and tries again on "重试".
void PdfPreviewTest::libraryMissing()
{
    const QString address = env().fake().baseUrl().toString() + invitestest::Environment::api("/invoice/file/PO20260005.pdf");
    // Points the preview at a library file that does not exist, so the download works and loading
    // the viewer fails.
    qputenv("MIRELO_PDFVIEW_LIBRARY", QFile::encodeName(QDir::tempPath() + QStringLiteral("/no-such-pdfview.so")));
    // A failing check returns from the test early; the guard still removes the variable, which
    // would otherwise break the tests that follow.
    const auto restore = qScopeGuard([] { qunsetenv("MIRELO_PDFVIEW_LIBRARY"); });
    // Must be set before the screen is made. Qt Test also fails the test if the announced warning
    // never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot load the PDF library:")));
    PdfPreviewScreen screen(address, QStringLiteral("发票预览"), env().client());
    QTRY_COMPARE(screen.shown(), PdfPreviewScreen::Shown::error);
    QCOMPARE(screen.errorText(), QStringLiteral("PDF 文件加载失败：预览组件无法加载"));

    // The retry must look at the variable afresh and not remember the failed load, since the same
    // screen has to succeed now.
    qunsetenv("MIRELO_PDFVIEW_LIBRARY");
    QTest::mouseClick(screen.retryButton(), Qt::LeftButton);
    QTRY_COMPARE(screen.shown(), PdfPreviewScreen::Shown::document);
    QFile::remove(invoicePdfPath(address));
}

void PdfPreviewTest::tokenOnlyToTheService()
{
    // A second service on its own port stands for a host that is not the app's backend.
    fakeservice::FakeService other;
    QVERIFY(other.start());
    other.route("GET", QStringLiteral("/files/invoice.pdf"),
                fakeservice::Response::text(pdfWithText(QStringLiteral("other"), Qt::black), 200, "application/pdf"));
    const QString address = other.baseUrl().toString() + QStringLiteral("/files/invoice.pdf");
    PdfPreviewScreen screen(address, QStringLiteral("发票预览"), env().client());
    QTRY_COMPARE(screen.shown(), PdfPreviewScreen::Shown::document);
    const std::optional<fakeservice::Request> request = other.lastRequest("GET", QStringLiteral("/files/invoice.pdf"));
    QVERIFY(request);
    // The token belongs to the app's service, so a document address elsewhere is fetched without
    // it.
    QVERIFY(request->header("authorization").isEmpty());
    QFile::remove(*screen.file());

    // A refusal of the other host is the transport's text after the prefix.
    const QString missing = other.baseUrl().toString() + QStringLiteral("/files/missing.pdf");
    PdfPreviewScreen failed(missing, QStringLiteral("发票预览"), env().client());
    QTRY_COMPARE(failed.shown(), PdfPreviewScreen::Shown::error);
    QVERIFY(failed.errorText().startsWith(QStringLiteral("下载失败，请检查网络：")));
    // The reason is the transport's and not fixed here; being longer than the prefix shows that
    // there is one.
    QVERIFY(failed.errorText().size() > QStringLiteral("下载失败，请检查网络：").size());
}

namespace {

using fakeservice::samples::wallet::pdfOf;

// Builds a PDF of `count` empty pages of equal size. Objects are numbered from 1: the catalog is
// 1, the page tree 2, and the pages start at 3, so two pages give the kids "3 0 R 4 0 R".
QByteArray pagesOf(int count, const QByteArray &mediaBox)
{
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", {}};
    QByteArray kids;
    for (int page = 0; page < count; ++page) {
        kids += QByteArray::number(page + 3) + " 0 R ";
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " >>");
    }
    // Filled in last, because the list of kids is known only after the loop; its place was kept so
    // that the page tree stays object 2.
    objects[1] = "<< /Type /Pages /Count " + QByteArray::number(count) + " /Kids [" + kids + "] >>";
    return pdfOf(objects);
}

// The most this process has held, and holds, in KiB.
qint64 memoryKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Read in one go because files under /proc report a size of 0, which makes a loop on atEnd()
    // stop at once.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

}  // namespace

// No document holds the window: each ends in its pages or in the error view with its
// reason, the event loop keeps turning, memory stays bounded, and closing is at once.
void PdfPreviewTest::hostileDocuments_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");  // empty: the document is shown
    QTest::addColumn<int>("pages");
    const QByteArray good = pdfWithText(QStringLiteral("OK"), Qt::black);
    // The page tree's one kid is the tree itself, so a reader that follows kids without a limit
    // never arrives at a page. The expected outcome is the time limit's message.
    QTest::newRow("a page tree listing itself")
        << pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [2 0 R] >>"})
        << QStringLiteral("PDF 文件加载失败：文件打开超时") << 0;
    // Fitted to a width of about 366 pixels this page is over 5 million pixels high, some 7.7 GB
    // as one 32-bit image. The next row would still need about 386 MB, above the memory bound
    // checked in the test.
    QTest::newRow("a page 1 x 14400") << pagesOf(1, "[0 0 1 14400]") << QString() << 1;
    QTest::newRow("a page 20 x 14400") << pagesOf(1, "[0 0 20 14400]") << QString() << 1;
    QTest::newRow("5,000 pages") << pagesOf(5000, "[0 0 200 280]") << QString() << 5000;
    // The space after \x04 is needed: a hex escape takes in all hex digits that follow, and the
    // "a" of "an" is one.
    QTest::newRow("not a PDF") << QByteArray("PK\x03\x04 an archive, not a document") << QStringLiteral("PDF 文件加载失败：文件已损坏或不是 PDF") << 0;
    // A third of a good file keeps the header but loses the cross-reference table and trailer at
    // the end.
    QTest::newRow("truncated") << good.left(good.size() / 3) << QStringLiteral("PDF 文件加载失败：文件已损坏或不是 PDF") << 0;
    // The owner and user entries are 32 bytes each, written as 64 hex digits; they are filler, not
    // derived from a password.
    const QByteArray key = QByteArray(32, 'k').toHex();
    // Object 4 is the encryption dictionary. What makes it count is the trailer's /Encrypt entry,
    // passed separately from the objects.
    QTest::newRow("encrypted")
        << pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 280] >>",
                  "<< /Filter /Standard /V 1 /R 2 /O <" + key + "> /U <" + key + "> /P -4 >>"},
                 "/Encrypt 4 0 R /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>] ")
        << QStringLiteral("PDF 文件加载失败：文件已加密，无法预览") << 0;
}
void PdfPreviewTest::hostileDocuments()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QFETCH(int, pages);
    const QString path = invitestest::Environment::api("/invoice/file/hostile.pdf");
    env().fake().route("GET", path, fakeservice::Response::text(body, 200, "application/pdf"));
    const QString address = env().fake().baseUrl().toString() + path;
    const auto removeFile = qScopeGuard([&] { QFile::remove(invoicePdfPath(address)); });
    // Announced for the time-out row alone, since an expected warning that does not come fails the
    // test.
    if (error.contains(QStringLiteral("超时")))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^A PDF took too long to open")));

    // The longest the event loop stood still; a frozen window stands still for good.
    QElapsedTimer clock;
    clock.start();
    qint64 lastBeat = 0;
    qint64 longestPause = 0;
    QTimer beat;
    beat.setInterval(10);
    // Measures the gap between two beats: ticks at 100 ms and 900 ms make a pause of 800. The beat
    // can only tick while the event loop runs, so blocking work on this thread shows up as a long
    // gap.
    connect(&beat, &QTimer::timeout, [&] {
        longestPause = std::max(longestPause, clock.elapsed() - lastBeat);
        lastBeat = clock.elapsed();
    });
    beat.start();
    // Taken before the screen exists, so that earlier rows' memory is not counted against this
    // document.
    const qint64 residentBefore = memoryKiB("VmRSS:");
    const qint64 peakBefore = memoryKiB("VmHWM:");

    auto screen = std::make_unique<PdfPreviewScreen>(address, QStringLiteral("发票预览"), env().client());
    screen->resize(390, 760);
    screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
    // Waits five seconds by default, so even the document that never finishes opening must have
    // been given up by then.
    QTRY_VERIFY(screen->shown() != PdfPreviewScreen::Shown::loading);
    if (error.isEmpty()) {
        QCOMPARE(screen->shown(), PdfPreviewScreen::Shown::document);
        auto *view = qobject_cast<QAbstractScrollArea *>(screen->documentView());
        QVERIFY(view);
        QTRY_VERIFY(view->property("renderedPages").toInt() > 0);
        // The last page too, drawn once it is in sight.
        const int drawn = view->property("renderedPages").toInt();
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        if (pages > 1)
            QTRY_VERIFY(view->property("renderedPages").toInt() > drawn);
    } else {
        QCOMPARE(screen->shown(), PdfPreviewScreen::Shown::error);
        QCOMPARE(screen->errorText(), error);
        QVERIFY(screen->retryButton()->isVisibleTo(screen.get()));
    }

    // Timed apart from the beat, because no event loop turns while the destructor runs and the gap
    // would go unseen.
    QElapsedTimer closing;
    closing.start();
    screen.reset();
    longestPause = std::max(longestPause, closing.elapsed());
    // Generous for a loaded machine; the former preview stood still for seconds, or for good.
    QVERIFY2(longestPause < 1500, qPrintable(QStringLiteral("the UI stood still %1 ms").arg(longestPause)));
    const qint64 boundKiB = 250 * 1024;
    // The peak never falls during the life of a process. From 100,000 KiB resident and a peak of
    // 200,000 the limit is 356,000; if earlier tests already peaked at 400,000, this document must
    // not raise that.
    QVERIFY2(memoryKiB("VmHWM:") <= std::max(peakBefore, residentBefore + boundKiB),
             qPrintable(QStringLiteral("peak %1 KiB from %2 KiB").arg(memoryKiB("VmHWM:")).arg(residentBefore)));
}
