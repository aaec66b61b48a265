/*
 * Builds two withdrawal pages in code, one to apply and one to read a past application. In the
 * first, the inputs sit in an array indexed by the Field enum, and the validator returns its
 * errors in the same order, so an index leads from input to message. Submitting copies the texts,
 * checks them locally, then awaits the identity check and the application in that order; each step
 * runs only if the one before passed. Either the dialog or the cubit may vanish during a wait, so
 * both are held through QPointer. The detail page is filled once from its record and sends
 * nothing.
 */
#include "app/presentation/invites/withdraw_dialogs.h"
#include "app/ui/kit/snack_bar.h"

#include "app/core/config/app_settings.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/invites/invite_cubit.h"
#include "app/presentation/invites/invites_widgets.h"
#include "app/presentation/invites/withdraw_record_card.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_icons.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace app {

namespace {

// In yuan, like the available amount it is compared beside. The figure is also written out in the
// refusal text and in the hint line under the amount input, so the three have to change together.
constexpr double kMinimumWithdrawal = 100;

// Amounts are compared as whole cents because a double rarely holds a decimal fraction exactly:
// 0.29 * 100 comes out slightly below 29, and rounding brings it back to 29 where truncating would
// give 28.
qint64 cents(double yuan) { return std::llround(yuan * 100); }

// The fallback under the ID number when the identity check gives no result, or refuses without a
// message of its own.
QString identityRefusedText() { return QStringLiteral("身份证校验失败，请检查姓名与身份证号是否匹配"); }
QString agreementMissingText() { return QStringLiteral("请先同意提现服务协议"); }

}  // namespace

namespace {

// The dialog's header: the title centred and the close control at the right.
QWidget *dialogHeader(const QString &title, QWidget *dialog)
{
    auto *header = new QWidget;
    header->setFixedHeight(56);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 16, 0);
    // A counterweight to the close control at the other end of the row; without it the centred
    // title would sit further to the left.
    row->addSpacing(24);
    QLabel *label = invitesLabel(title, 17, 600, ui::palette::titleText);
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(label, 1);
    QPushButton *close = dialogCloseButton();
    close->setObjectName(QStringLiteral("dialogClose"));
    // The dialog is the connection's context object, so the lambda with its raw pointer is dropped
    // once the dialog is destroyed.
    QObject::connect(close, &QPushButton::clicked, dialog, [dialog] { PageDialog::pop(dialog); });
    row->addWidget(close);
    return header;
}

}  // namespace

// Installs the dialog's only top-level layout, so it is called once per dialog. The header is
// already in the returned column; the caller appends its content below it.
QVBoxLayout *dialogColumn(QWidget *dialog, const QString &title)
{
    fillBackground(dialog, ui::palette::white);
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(dialogHeader(title, dialog));
    return outer;
}

namespace {

// Starts hidden, so it takes no room in its layout until setError() shows it with a text.
QLabel *errorLabel()
{
    QLabel *label = invitesLabel(QString(), 11, 400, ui::palette::reviewRed, true);
    label->hide();
    return label;
}

}  // namespace

// The hints only advise on-screen keyboards and input methods; they reject no typed character.
// That is why the amount also goes through filterAmountInput(), while the other inputs take what
// is typed and are checked on submit. The field is returned without a parent and gets one when the
// caller's layout takes it in.
QLineEdit *formField(const QString &hint, Qt::InputMethodHints hints, Qt::Alignment alignment, int pixelSize)
{
    auto *field = new QLineEdit;
    field->setFrame(false);
    field->setFont(ui::AppFonts::font(pixelSize));
    field->setPlaceholderText(hint);
    field->setInputMethodHints(hints);
    field->setAlignment(alignment);
    // Lets the panel or card behind the input show through. Only the background is styled here;
    // the text and hint colours come from the palette below.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    QPalette pal = field->palette();
    pal.setColor(QPalette::PlaceholderText, QColor::fromRgba(ui::palette::faintText));
    pal.setColor(QPalette::Text, QColor::fromRgba(ui::palette::titleText));
    field->setPalette(pal);
    return field;
}

namespace {

// The agreement's round check box: blue with a white tick when accepted, else a grey ring.
class AgreementBox : public QPushButton {
public:
    AgreementBox()
    {
        setCheckable(true);
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
        // The box has no text, so its name for screen readers has to be given by hand.
        setAccessibleName(QStringLiteral("同意提现服务协议"));
        setToolTip(QStringLiteral("同意提现服务协议"));
    }

protected:
    // The base class is not called, so nothing of the normal button is drawn, its focus mark
    // included; the focus ring is therefore painted here as well.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(2, 2, 16, 16);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(ui::palette::reviewBlue));
            p.drawEllipse(box);
            ui::KitIcons::paint(p, box.adjusted(2, 2, -2, -2), QStringLiteral("invites_tick"), QColor::fromRgba(ui::palette::white));
        } else {
            p.setPen(QPen(QColor::fromRgba(ui::palette::faintText), 1.2));
            p.setBrush(Qt::NoBrush);
            // Inset by half the 1.2 pen width, so the ring's outer edge matches that of the filled
            // circle and the box does not seem to grow when it is toggled.
            p.drawEllipse(box.adjusted(0.6, 0.6, -0.6, -0.6));
        }
        if (ui::showsFocusRing(this)) {
            p.setPen(QPen(QColor::fromRgba(ui::palette::primary), 1.5));
            p.setBrush(Qt::NoBrush);
            // Half of the 1.5 pen again: the stroke ends exactly at the widget's edge and is not
            // clipped.
            p.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
        }
    }
};

// The confirmation view's picture: a pale blue circle with a blue check.
class SentMark : public QWidget {
public:
    SentMark() { setFixedSize(72, 72); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(ui::palette::bannerBlue));
        p.drawEllipse(QRectF(rect()));
        ui::KitIcons::paint(p, QRectF(16, 16, 40, 40), QStringLiteral("check_circle"), QColor::fromRgba(ui::palette::reviewBlue));
    }
};

// Returns rich text, so the label is escaped before the red star's markup is added, and the QLabel
// that shows it must use Qt::RichText.
QString requiredLabel(const QString &label)
{
    return label.toHtmlEscaped() + QStringLiteral("<span style=\"color:%1\"> *</span>")
                                        .arg(QColor::fromRgba(ui::palette::reviewRed).name());
}

}  // namespace

// Runs the check of each input without stopping at the first error, so all wrong inputs can be
// marked at once; an empty slot means the input passed. For the amount the first matching case
// wins. With 250.50 available, "99.99" is 9999 cents and falls under the minimum of 10000,
// "250.51" is 25051 against 25050 and exceeds the balance, and "250.5" passes. With less than 100
// available no amount can pass.
WithdrawApplyErrors validateWithdrawApplyForm(const WithdrawApplyForm &form, double available)
{
    WithdrawApplyErrors errors;
    const QString amountText = form.amount.trimmed();
    bool isNumber = false;
    const double amount = amountText.toDouble(&isNumber);
    if (amountText.isEmpty() || !isNumber)
        errors[WithdrawApplyDialog::amount] = QStringLiteral("请输入提现金额");
    else if (cents(amount) < cents(kMinimumWithdrawal))
        errors[WithdrawApplyDialog::amount] = QStringLiteral("最低提现金额为 ¥100.00");
    else if (cents(amount) > cents(available))
        errors[WithdrawApplyDialog::amount] = QStringLiteral("提现金额不能超过可提现金额");
    if (form.accountName.trimmed().isEmpty())
        errors[WithdrawApplyDialog::accountName] = QStringLiteral("请输入账户名");
    if (form.bankName.trimmed().isEmpty())
        errors[WithdrawApplyDialog::bankName] = QStringLiteral("请输入收款银行");
    if (form.cardNumber.trimmed().isEmpty())
        errors[WithdrawApplyDialog::cardNumber] = QStringLiteral("请输入银行卡号");
    const QString bankNumber = form.bankNumber.trimmed();
    // Presence is tested before length, so an empty input asks for the number and does not
    // complain about its length.
    if (bankNumber.isEmpty())
        errors[WithdrawApplyDialog::bankNumber] = QStringLiteral("请输入联行号");
    else if (bankNumber.size() != 12)
        errors[WithdrawApplyDialog::bankNumber] = QStringLiteral("联行号应为12位");
    if (form.idNumber.trimmed().isEmpty())
        errors[WithdrawApplyDialog::idNumber] = QStringLiteral("请输入身份证号");
    return errors;
}

QString filterAmountInput(const QString &text)
{
    // Anchored at the start and needing a digit first: "12.345" is cut to "12.34", "12." stays so
    // that decimals can follow, and ".5" or "abc" gives an empty text. Compiled once, as it runs
    // on each edit.
    static const QRegularExpression amountPattern(QStringLiteral("^\\d+\\.?\\d{0,2}"));
    const QRegularExpressionMatch match = amountPattern.match(text);
    return match.hasMatch() ? match.captured(0) : QString();
}

bool openBankNumberLookup()
{
    const QUrl url(AppSettings::current().bankNumberLookupUrl);
    const QString scheme = url.scheme().toLower();
    // The address comes from the settings, so its scheme is checked before the desktop gets it: a
    // file: address, for example, returns false and opens nothing. Otherwise the result is what
    // openUrl() reports.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return QDesktopServices::openUrl(url);
}

// ---- application dialog ----

WithdrawApplyDialog::WithdrawApplyDialog(InviteCubit *cubit, double availableCommission, QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_available(availableCommission), m_views(new QStackedWidget)
{
    setObjectName(QStringLiteral("withdrawApplyDialog"));
    dialogColumn(this, QStringLiteral("申请提现"))->addWidget(m_views, 1);

    // The form.
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(24, 4, 24, 24);
    column->setSpacing(0);
    column->addWidget(invitesLabel(QStringLiteral("提现金额"), 12, 400, ui::palette::textGrey));
    column->addSpacing(8);
    auto *amountBox = new RoundedPanel(ui::palette::fieldFill, 10);
    amountBox->setFixedHeight(52);
    auto *amountRow = new QHBoxLayout(amountBox);
    amountRow->setContentsMargins(16, 0, 12, 0);
    amountRow->setSpacing(8);
    amountRow->addWidget(invitesLabel(QStringLiteral("¥"), 20, 700, ui::palette::titleText));
    // The array slot is the Field value; submit(), setError() and form() find the input by that
    // same index.
    m_fields[amount] = formField(QStringLiteral("请输入提现金额"), Qt::ImhFormattedNumbersOnly, Qt::AlignLeft | Qt::AlignVCenter, 16);
    amountRow->addWidget(m_fields[amount], 1);
    m_all = new TextControl(QStringLiteral("全部"), 13, 500, ui::palette::reviewBlue);
    m_all->setObjectName(QStringLiteral("withdrawAll"));
    amountRow->addWidget(m_all);
    ui::pressesReachField(amountBox, m_fields[amount]);
    column->addWidget(amountBox);
    column->addSpacing(6);
    column->addWidget(invitesLabel(QStringLiteral("可提现金额：") + yuanText(m_available) + QStringLiteral("  最低提现金额：¥100.00"), 12,
                                   400, ui::palette::symbolGrey, true));
    m_errors[amount] = errorLabel();
    column->addSpacing(4);
    column->addWidget(m_errors[amount]);
    column->addSpacing(16);

    column->addWidget(invitesLabel(QStringLiteral("收款银行卡信息"), 13, 600, ui::palette::titleText));
    column->addSpacing(8);
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("bankCardBox"));
    // The selector names this one frame. QLabel is itself a QFrame, so a plain QFrame rule would
    // draw the border around the labels inside as well.
    card->setStyleSheet(QStringLiteral("QFrame#bankCardBox { background: %1; border: 1px solid %2; border-radius: 10px; }")
                            .arg(QColor::fromRgba(ui::palette::white).name(), QColor::fromRgba(ui::palette::barBorder).name()));
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // One entry per card row, in the order shown. The Field value, not the position in the table,
    // decides which slot of m_fields and m_errors the row fills. Each Field except the amount must
    // appear here, as the connections below use all six inputs.
    const struct {
        Field field;
        const char *label;
        const char *hint;
        Qt::InputMethodHints hints;
    } fieldRows[] = {{accountName, "账户名", "请输入账户名", Qt::ImhNone},
                     {bankName, "收款银行", "请输入开户银行", Qt::ImhNone},
                     {cardNumber, "银行账号", "请输入银行卡号", Qt::ImhDigitsOnly},
                     {bankNumber, "联行号", "请输入12位联行号", Qt::ImhDigitsOnly},
                     {idNumber, "身份证号", "请输入身份证号", Qt::ImhNone}};
    bool firstRow = true;
    for (const auto &entry : fieldRows) {
        // A rule goes before each row but the first, so there is none at the card's top or bottom
        // edge.
        if (!firstRow) {
            auto *rule = new QWidget;
            rule->setFixedHeight(1);
            rule->setStyleSheet(QStringLiteral("background: %1;").arg(QColor::fromRgba(ui::palette::navBorder).name()));
            auto *ruleRow = new QHBoxLayout;
            ruleRow->setContentsMargins(12, 0, 12, 0);
            ruleRow->addWidget(rule);
            rows->addLayout(ruleRow);
        }
        firstRow = false;
        auto *row = new QHBoxLayout;
        row->setContentsMargins(12, 0, 12, 0);
        row->setSpacing(8);
        auto *label = new QLabel(requiredLabel(QString::fromUtf8(entry.label)));
        label->setTextFormat(Qt::RichText);
        label->setFont(ui::AppFonts::font(14));
        label->setFixedWidth(72);
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                                 .arg(QColor::fromRgba(ui::palette::onSurface).name()));
        row->addWidget(label);
        QLineEdit *field = formField(QString::fromUtf8(entry.hint), entry.hints, Qt::AlignRight | Qt::AlignVCenter, 14);
        field->setFixedHeight(48);
        field->setAccessibleName(QString::fromUtf8(entry.label));
        m_fields[entry.field] = field;
        row->addWidget(field, 1);
        // m_lookup is created only in the pass for the bank number, and the click connection
        // further down relies on it having been made.
        if (entry.field == bankNumber) {
            m_lookup = new TextControl(QStringLiteral("点击查询"), 12, 400, ui::palette::reviewBlue);
            m_lookup->setObjectName(QStringLiteral("bankNumberLookup"));
            m_lookup->setToolTip(QStringLiteral("在浏览器中查询联行号"));
            row->addWidget(m_lookup);
        }
        rows->addLayout(row);
        m_errors[entry.field] = errorLabel();
        // 92 is the row's left margin 12, the label's 72 and the spacing 8, which lines the
        // message up with the left edge of the input.
        m_errors[entry.field]->setContentsMargins(92, 0, 12, 8);
        m_errors[entry.field]->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        rows->addWidget(m_errors[entry.field]);
    }
    // The loop names only the card's inputs; the amount has its own box and is named separately.
    m_fields[amount]->setAccessibleName(QStringLiteral("提现金额"));
    column->addWidget(card);
    column->addSpacing(20);

    auto *agreeRow = new QHBoxLayout;
    agreeRow->setSpacing(8);
    m_agree = new AgreementBox;
    m_agree->setObjectName(QStringLiteral("withdrawAgreement"));
    agreeRow->addWidget(m_agree, 0, Qt::AlignTop);
    QLabel *agreement = invitesLabel(QStringLiteral("我已阅读并同意提现服务协议，提交申请即表示您同意以上条款。"), 12, 400,
                                     ui::palette::symbolGrey, true);
    agreeRow->addWidget(agreement, 1);
    column->addLayout(agreeRow);
    column->addSpacing(20);
    m_submit = new GradientButton(QStringLiteral("提交申请"), 14);
    m_submit->setObjectName(QStringLiteral("withdrawSubmit"));
    m_submit->setFixedHeight(44);
    column->addWidget(m_submit);
    column->addStretch();
    // The form has to be added first and the confirmation second: submit() switches views by index
    // 1.
    m_views->addWidget(thinScrollArea(form));

    // The confirmation view.
    auto *sent = new QWidget;
    auto *sentColumn = new QVBoxLayout(sent);
    sentColumn->setContentsMargins(40, 24, 40, 32);
    sentColumn->setSpacing(12);
    sentColumn->addStretch();
    sentColumn->addWidget(new SentMark, 0, Qt::AlignHCenter);
    sentColumn->addSpacing(8);
    QLabel *sentTitle = invitesLabel(QStringLiteral("提现申请已提交"), 18, 600, ui::palette::titleText);
    sentTitle->setAlignment(Qt::AlignCenter);
    sentColumn->addWidget(sentTitle);
    QLabel *sentText = invitesLabel(QStringLiteral("我们将在1-3个工作日内完成审核，审核通过后打款至您的银行卡，请注意查收。"), 13, 400,
                                    ui::palette::textGrey, true);
    sentText->setAlignment(Qt::AlignCenter);
    sentColumn->addWidget(sentText);
    sentColumn->addSpacing(24);
    m_done = new GradientButton(QStringLiteral("知道了"), 14);
    m_done->setObjectName(QStringLiteral("withdrawDone"));
    m_done->setFixedHeight(44);
    sentColumn->addWidget(m_done);
    sentColumn->addStretch();
    m_views->addWidget(sent);

    // textEdited fires for the user's edits only, so the setText() below does not call this
    // handler again. The text is replaced only when something was cut, because setText() moves the
    // cursor to the end.
    connect(m_fields[amount], &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString kept = filterAmountInput(text);
        if (kept != text)
            m_fields[amount]->setText(kept);
    });
    // Counts on the Field values running without a gap from amount to idNumber. Editing an input
    // clears its own message and leaves the others.
    for (int f = amount; f <= idNumber; ++f) {
        connect(m_fields[f], &QLineEdit::textEdited, this, [this, f] { setError(Field(f), std::nullopt); });
        connect(m_fields[f], &QLineEdit::returnPressed, this, [this] { submit(); });
    }
    // setText() does not emit textEdited, so neither the filter nor the clearing of the message
    // runs and the message is removed here. The two decimals fit what the filter allows: 250.5
    // becomes "250.50".
    connect(m_all, &QPushButton::clicked, this, [this] {
        m_fields[amount]->setText(QString::number(m_available, 'f', 2));
        setError(amount, std::nullopt);
    });
    connect(m_agree, &QPushButton::toggled, this, [this](bool on) { m_agreed = on; });
    connect(m_lookup, &QPushButton::clicked, this, [] { openBankNumberLookup(); });
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    connect(m_done, &QPushButton::clicked, this, [this] { PageDialog::pop(this); });
}

QCoro::Task<> WithdrawApplyDialog::open(InviteCubit *cubit, double availableCommission)
{
    // The dialog is made without a parent and its pointer is not kept here; showPage() receives
    // it, and this task ends when that call's does.
    co_await PlatformUtils::showPage(new WithdrawApplyDialog(cubit, availableCommission), kWidth, kHeight);
}

// isVisibleTo() asks whether the label would show if the dialog did, so the answer also holds
// before the dialog is on screen. Once the confirmation view is up, the form's page is hidden and
// the result is empty.
QString WithdrawApplyDialog::errorText(Field f) const { return m_errors[f]->isVisibleTo(this) ? m_errors[f]->text() : QString(); }

// No value hides the label and empties it; a value shows it, even an empty one, so callers pass
// std::nullopt to clear.
void WithdrawApplyDialog::setError(Field f, std::optional<QString> text)
{
    m_errors[f]->setText(text.value_or(QString()));
    m_errors[f]->setVisible(text.has_value());
}

// Changes the flag and the button's busy look together. Each path of submit() that goes on using
// the dialog after a wait must switch it off again, or the guard would refuse further attempts.
void WithdrawApplyDialog::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    m_submit->setBusy(submitting);
}

WithdrawApplyForm WithdrawApplyDialog::form() const
{
    // Filled by position, so the order must match the members of WithdrawApplyForm; a swap would
    // still compile, as all are QString. The texts are as typed; trimming is left to the validator
    // and to submit().
    return {m_fields[amount]->text(),     m_fields[accountName]->text(), m_fields[bankName]->text(),
            m_fields[cardNumber]->text(), m_fields[bankNumber]->text(),  m_fields[idNumber]->text()};
}

void WithdrawApplyDialog::keyPressEvent(QKeyEvent *event)
{
    // Enter sends the form, or closes the confirmation.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_sent)
            PageDialog::pop(this);
        else
            submit();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<> WithdrawApplyDialog::submit()
{
    // Enter, the button and an input's returnPressed all lead here, so a second call during a
    // running one, or after success, has to end at once. m_cubit is null once its owner has
    // destroyed it.
    if (m_submitting || m_sent || !m_cubit)
        co_return;
    // One copy serves the checks and both requests. The inputs are not locked during the waits, so
    // reading them again later could send values that were never checked.
    const WithdrawApplyForm filled = form();
    const WithdrawApplyErrors errors = validateWithdrawApplyForm(filled, m_available);
    bool failed = false;
    for (int f = amount; f <= idNumber; ++f) {
        // Only failing inputs are touched; a message from an earlier attempt stays until its input
        // is edited, or for the amount until "全部" is pressed.
        if (errors[size_t(f)]) {
            setError(Field(f), errors[size_t(f)]);
            failed = true;
        }
    }
    if (failed)
        co_return;
    // Asked only after the inputs pass, and before the busy state is set, so there is nothing to
    // undo on this return.
    if (!m_agreed) {
        ui::SnackBar::showIn(ui::snackBarPageOf(this), ui::plainSnack(agreementMissingText(), std::chrono::seconds(4)));
        co_return;
    }
    setSubmitting(true);
    // The dialog can be closed during a wait, which leaves `this` dangling in the resumed
    // coroutine. After each co_await `self` is tested before a member is touched.
    QPointer<WithdrawApplyDialog> self(this);
    QPointer<InviteCubit> cubit = m_cubit;
    const QString name = filled.accountName.trimmed();
    const QString id = filled.idNumber.trimmed();
    const IdCardCheck check{.name = name, .idNumber = id};
    const std::optional<VerifyIdCardEntity> identity = co_await cubit->verifyIdCard(check);
    if (!self)
        co_return;
    // No result and a refusal both stop here, so no application is sent without a confirmed
    // identity. The reply's own message is preferred, and it appears under the ID number whichever
    // of name and number was wrong.
    if (!identity || !identity->verified) {
        setSubmitting(false);
        const QString message = identity ? identity->message : QString();
        setError(idNumber, message.isEmpty() ? identityRefusedText() : message);
        co_return;
    }
    // The dialog may outlive the cubit, which belongs to the opener, so it is tested again before
    // the second request.
    if (!cubit) {
        setSubmitting(false);
        co_return;
    }
    const WithdrawApplyRequestEntity request{.accountName = name,
                                             .bankName = filled.bankName.trimmed(),
                                             .bankCardNumber = filled.cardNumber.trimmed(),
                                             .invoiceUrls = {},
                                             .withdrawalAmount = JsonNumber::real(filled.amount.trimmed().toDouble()),
                                             .idCardNumber = id,
                                             .bankNumber = filled.bankNumber.trimmed()};
    // No value means success, otherwise it holds the text to show. After a failure the form keeps
    // its inputs, and another attempt starts from the beginning, identity check included.
    const std::optional<QString> failure = co_await cubit->applyWithdraw(request);
    if (!self)
        co_return;
    setSubmitting(false);
    if (failure) {
        ui::SnackBar::showIn(ui::snackBarPageOf(this), ui::plainSnack(*failure));
        co_return;
    }
    // From here on submit() refuses to run and Enter closes the dialog.
    m_sent = true;
    m_views->setCurrentIndex(1);
    // The input that had the focus is on the page now hidden, so the keyboard is moved to the
    // button on the visible one.
    m_done->setFocus(Qt::OtherFocusReason);
}

// ---- detail dialog ----

namespace {

QWidget *bannerView(const WithdrawBanner &banner)
{
    auto *panel = new RoundedPanel(banner.background, 12);
    panel->setObjectName(QStringLiteral("withdrawBanner"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(new ui::IconView(banner.icon, 36), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(invitesLabel(banner.title, 14, 600, banner.text, true));
    if (banner.subtitle) {
        const QColor faded = ui::AppColors::withOpacity(banner.text, 0.7);
        // rgba() keeps the 70% opacity set above; rgb() would return the colour as opaque.
        QLabel *subtitle = invitesLabel(*banner.subtitle, 12, 400, faded.rgba(), true);
        subtitle->setObjectName(QStringLiteral("bannerSubtitle"));
        texts->addWidget(subtitle);
    }
    row->addLayout(texts, 1);
    return panel;
}

QWidget *detailRowView(const QString &label, const QString &value)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(16);
    // Aligned to the top, so the label stays level with the first line when the value takes
    // several.
    layout->addWidget(invitesLabel(label, 13, 400, ui::palette::symbolGrey), 0, Qt::AlignTop);
    QLabel *shown = invitesLabel(value, 13, 500, ui::palette::titleText, true);
    shown->setAlignment(Qt::AlignRight | Qt::AlignTop);
    layout->addWidget(shown, 1);
    return row;
}

}  // namespace

QList<std::pair<QString, QString>> WithdrawDetailDialog::detailRows(const WithdrawRecord &r)
{
    // These six lines appear for every record, whatever their values. The card number is taken in
    // masked form only.
    QList<std::pair<QString, QString>> rows{{QStringLiteral("提现金额"), yuanText(r.amount)},
                                            {QStringLiteral("申请时间"), withdrawTimeText(r.createdAt)},
                                            {QStringLiteral("收款银行"), r.bankName},
                                            {QStringLiteral("账户名"), r.accountName},
                                            {QStringLiteral("开户行联行号"), r.bankNumber},
                                            {QStringLiteral("卡号"), r.maskedCardNumber()}};
    if (r.approvalTime)
        rows.append({QStringLiteral("审批时间"), withdrawTimeText(*r.approvalTime)});
    // A payment time alone is not enough, the status must be 2 as well. A record with both times
    // but status 1 gives seven lines, and with status 2 eight.
    if (r.paymentTime && r.paymentStatus == 2)
        rows.append({QStringLiteral("打款时间"), withdrawTimeText(*r.paymentTime)});
    return rows;
}

WithdrawDetailDialog::WithdrawDetailDialog(WithdrawRecord record, QWidget *parent) : QWidget(parent), m_record(std::move(record))
{
    setObjectName(QStringLiteral("withdrawDetailDialog"));
    QVBoxLayout *outer = dialogColumn(this, QStringLiteral("提现详情"));

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 4, 24, 24);
    column->setSpacing(0);
    // Reads from m_record, as the `record` parameter has already been moved from in the
    // initialiser list.
    QLabel *amountText = invitesLabel(yuanText(m_record.amount), 24, 700, ui::palette::moneyOrange);
    amountText->setAlignment(Qt::AlignCenter);
    column->addWidget(amountText);
    column->addSpacing(16);
    column->addWidget(bannerView(withdrawBannerConfig(m_record)));
    column->addSpacing(20);
    for (const auto &[label, value] : detailRows(m_record))
        column->addWidget(detailRowView(label, value));
    // Takes up the spare height, so a short record's lines stay together at the top.
    column->addStretch();
    outer->addWidget(thinScrollArea(body), 1);
}

QCoro::Task<> WithdrawDetailDialog::open(WithdrawRecord record)
{
    co_await PlatformUtils::showPage(new WithdrawDetailDialog(std::move(record)), kWidth, kHeight);
}

}  // namespace app
