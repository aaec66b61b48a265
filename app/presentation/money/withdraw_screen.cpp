/*
 * Builds the withdrawal screen: an application form and a records list on two swiped tabs that
 * share one cubit and one snack area. The form keeps typed text in its fields, a parallel copy of
 * the bank data in m_info, and the picked invoice in m_file; handlers update these and then
 * recompute whether the submit button is usable. Submitting validates locally, then awaits the
 * identity check, the upload and the application in that order, and the form can be destroyed
 * during each wait. The cubit's change signal redraws the form, and the screen loads the records
 * once the tab animation has come to rest.
 */
#include "app/presentation/money/withdraw_screen.h"

#include "app/core/config/app_settings.h"
#include "app/core/utils/clipboard_util.h"
#include "app/core/utils/file_util.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/invites/invites_widgets.h"
#include "app/presentation/invites/withdraw_cubit.h"
#include "app/presentation/invites/withdraw_dialogs.h"
#include "app/presentation/money/money_widgets.h"
#include "app/presentation/money/withdraw_download.h"
#include "app/presentation/money/withdraw_records_view.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_tab_bar.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/pull_to_refresh_widget.h"
#include "app/ui/kit/swipe_pager.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace app::money {

// Returns the part of the text that matches from its first character, cut to maxLength when that
// is above 0, or an empty string when nothing matches there. With the amount pattern "12.345"
// gives "12.34" and ".5" gives "", because a digit has to come first.
QString leadingMatch(const QString &text, const QString &pattern, int maxLength)
{
    // The group keeps the anchor valid for the whole pattern: without it, "a|b" would tie only its
    // first alternative to the start.
    const QRegularExpression expression(QStringLiteral("^(?:") + pattern + QLatin1Char(')'));
    const QRegularExpressionMatch match = expression.match(text);
    QString kept = match.hasMatch() ? match.captured(0) : QString();
    if (maxLength > 0 && kept.size() > maxLength)
        kept.truncate(maxLength);
    return kept;
}

// Divides by 1024 twice and keeps two decimals, so 1572864 bytes read "1.50 MB".
QString megabytesText(qint64 bytes) { return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 2) + QStringLiteral(" MB"); }

namespace {

// One opener shared by all apply tabs, created empty on first use. While it is empty, openLookup()
// takes its default route.
WithdrawApplyTab::UrlOpener &urlOpener()
{
    static WithdrawApplyTab::UrlOpener opener;
    return opener;
}

// Wraps text in a coloured span for richLabel(). The text is escaped, so characters such as "<"
// show as typed instead of ending the markup.
QString red(const QString &text)
{
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(QColor::fromRgba(ui::palette::statusRed).name(), text.toHtmlEscaped());
}

QLabel *richLabel(const QString &html, int pixelSize, int weight, QRgb colour)
{
    // The label starts empty and gets its format before its text, so the markup is read as rich
    // text without Qt having to guess the format.
    QLabel *label = frameLabel(QString(), pixelSize, weight, colour, true);
    label->setTextFormat(Qt::RichText);
    label->setText(html);
    return label;
}

QLineEdit *inputField(const QString &hint, const QString &accessibleName)
{
    auto *field = new QLineEdit;
    field->setPlaceholderText(hint);
    field->setAccessibleName(accessibleName);
    field->setFixedHeight(44);
    field->setFont(ui::AppFonts::font(15));
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; padding: 0 12px; color: %3; }"
                                        "QLineEdit:focus { border: 1.5px solid %4; }")
                             .arg(QColor::fromRgba(ui::palette::white).name(), QColor::fromRgba(ui::palette::statusLightGrey).name(),
                                  QColor::fromRgba(ui::palette::titleText).name(), QColor::fromRgba(ui::palette::statusBlue).name()));
    // The style sheet above colours the typed text but says nothing of the hint, so the hint's
    // grey goes in through the palette.
    QPalette pal = field->palette();
    pal.setColor(QPalette::PlaceholderText, QColor::fromRgba(ui::palette::statusGrey));
    field->setPalette(pal);
    return field;
}

// The red line under a field. It starts hidden and takes no room in the layout until setMessage()
// gives it a text.
QLabel *messageLabel()
{
    QLabel *label = frameLabel(QString(), 12, 400, ui::palette::statusRed, true);
    label->setObjectName(QStringLiteral("fieldMessage"));
    label->hide();
    return label;
}

// A box in a tint of a colour holding texts.
RoundedPanel *noteBox(QRgb colour, qreal alpha)
{
    QColor tint = QColor::fromRgba(colour);
    tint.setAlphaF(alpha);
    return new RoundedPanel(tint.rgba(), 8);
}

// The agreement's square check box.
class AgreementCheck : public QPushButton {
public:
    AgreementCheck()
    {
        setCheckable(true);
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("同意数字分身推广佣金制度协议"));
        setToolTip(accessibleName());
    }

protected:
    // Replaces the style's drawing of the button completely, so the checked state and the focus
    // ring both have to be painted here.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(3, 3, 16, 16);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(ui::palette::statusBlue));
            p.drawRoundedRect(box, 3, 3);
            ui::KitIcons::paint(p, box.adjusted(2, 2, -2, -2), QStringLiteral("invites_tick"), QColor::fromRgba(ui::palette::white));
        } else {
            p.setPen(QPen(QColor::fromRgba(ui::palette::statusGrey), 1.2));
            p.setBrush(Qt::NoBrush);
            // The box is pulled in by 0.6, half of the 1.2 pen, so the outer edge of the outline
            // lies where the edge of the filled box does and the control doesn't seem to grow when
            // it is ticked.
            p.drawRoundedRect(box.adjusted(0.6, 0.6, -0.6, -0.6), 3, 3);
        }
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 4);
    }
};

// The dashed box that opens the picker.
class UploadBox : public QPushButton {
public:
    // The caption is painted and never set as the button's text, so a screen reader has to get it
    // from the accessible name.
    UploadBox()
    {
        setFixedHeight(120);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("点击上传发票"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor::fromRgba(ui::palette::statusGrey), 1, Qt::DashLine);
        p.setPen(pen);
        p.setBrush(QColor::fromRgba(ui::palette::infoBoxFill));
        // The half pixel inset centres the 1 pixel dashed line on whole pixels and keeps its outer
        // half from being clipped at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const qreal cx = width() / 2.0;
        ui::KitIcons::paint(p, QRectF(cx - 16, 18, 32, 32), QStringLiteral("money_upload"), QColor::fromRgba(ui::palette::statusBlue));
        p.setPen(QColor::fromRgba(ui::palette::titleText));
        p.setFont(ui::AppFonts::font(14, 500));
        p.drawText(QRect(0, 56, width(), 22), Qt::AlignCenter, QStringLiteral("点击上传发票"));
        p.setPen(QColor::fromRgba(ui::palette::symbolGrey));
        p.setFont(ui::AppFonts::font(12));
        p.drawText(QRect(0, 80, width(), 20), Qt::AlignCenter, QStringLiteral("仅支持 PDF 格式，最大10MB"));
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 8);
    }
};

// Clicks on a label toggle a button.
class ToggleOnClick : public QObject {
public:
    // The filter is a child of the label and goes when the label does. The target is a plain
    // pointer, so it has to live as long as the label can receive clicks; here both belong to the
    // same form.
    ToggleOnClick(QWidget *label, QPushButton *target) : QObject(label), m_target(target) { label->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // Goes through the button's own toggle, so a click on the text emits the same toggled
            // signal as a click on the box and m_agreed follows in both cases.
            m_target->toggle();
            return true;
        }
        return false;
    }

private:
    QPushButton *m_target;
};

QString lookupCopiedText() { return QStringLiteral("链接已复制到剪贴板，请在浏览器中粘贴访问"); }
QString visitByHandPrefix() { return QStringLiteral("请手动访问："); }
QString tooLargeText() { return QStringLiteral("文件大小不能超过10MB"); }
QString submittedText() { return QStringLiteral("提现申请提交成功，请等待审核"); }

}  // namespace

// Applies to the whole process, including tabs that already exist, since openLookup() asks for the
// opener at each click. An empty opener brings the default route back.
void WithdrawApplyTab::setUrlOpener(UrlOpener opener) { urlOpener() = std::move(opener); }

// Builds the three pages first and connects the behaviour afterwards, because the handlers and the
// loops over m_fields need each field and message label to exist. The closing render() and
// updateFileArea() bring the widgets in line with the current state.
WithdrawApplyTab::WithdrawApplyTab(WithdrawCubit *cubit, SnackArea *snack, QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_snack(snack), m_stack(new QStackedWidget)
{
    setObjectName(QStringLiteral("withdrawApplyTab"));
    // The guide addresses and the service contact are copied into the form here, while
    // openLookup() reads its address anew at each click.
    const AppSettings &settings = AppSettings::current();

    auto *loading = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch();
    loadingColumn->addWidget(new ui::CircularProgress(32, 3), 0, Qt::AlignHCenter);
    loadingColumn->addStretch();

    auto *failed = new ui::ErrorView;
    failed->setMessage(QStringLiteral("加载失败"));
    m_retry = failed->retryButton();
    m_retry->setObjectName(QStringLiteral("applyRetry"));

    // The form in a white card.
    auto *content = new QWidget;
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(16, 16, 16, 24);
    auto *card = new RoundedPanel(ui::palette::white, 12);
    contentColumn->addWidget(card);
    contentColumn->addStretch();
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 20, 16, 20);
    column->setSpacing(0);

    // Appends six items to the column: label, gap, field, gap, message, gap. The placing of the
    // available line below counts back over the last three, so a change to this tail has to be
    // made there too.
    const auto addField = [&](Field f, QWidget *labelRow, const QString &hint, const QString &name) {
        column->addWidget(labelRow);
        column->addSpacing(8);
        m_fields[f] = inputField(hint, name);
        column->addWidget(m_fields[f]);
        m_messages[f] = messageLabel();
        column->addSpacing(4);
        column->addWidget(m_messages[f]);
        column->addSpacing(12);
    };
    const auto plainLabel = [](const QString &text) { return frameLabel(text, 14, 500, ui::palette::titleText); };

    // Amount.
    addField(amount, richLabel(QStringLiteral("提现金额") + red(QStringLiteral(" *")), 14, 500, ui::palette::titleText),
             QStringLiteral("请输入提现金额"), QStringLiteral("提现金额"));
    // A hint for on-screen keyboards that blocks nothing by itself; the textEdited handler below
    // does the actual filtering.
    m_fields[amount]->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Leaves room inside the field for the currency sign on the left and the "全部" button on the
    // right, which lie on top of it and would otherwise cover the typed amount.
    m_fields[amount]->setTextMargins(14, 0, 52, 0);
    auto *yuan = frameLabel(QStringLiteral("¥ "), 15, 500, ui::palette::titleText);
    m_all = new TextControl(QStringLiteral("全部"), 14, 500, ui::palette::statusBlue);
    m_all->setObjectName(QStringLiteral("withdrawAll"));
    m_all->setToolTip(QStringLiteral("填入全部可提现金额"));
    // The layout belongs to the line edit itself, so the sign and the button become its children
    // and move with it.
    auto *amountRow = new QHBoxLayout(m_fields[amount]);
    amountRow->setContentsMargins(13, 0, 8, 0);
    amountRow->addWidget(yuan);
    amountRow->addStretch();
    amountRow->addWidget(m_all);
    m_availableLine = frameLabel(QString(), 12, 400, ui::palette::symbolGrey, true);
    // After the amount field the column holds six items, so count() - 3 is 3, the gap in front of
    // the message, and the line lands directly under the field. With seven items the next call
    // inserts at 4, which adds its gap between this line and the message.
    column->insertWidget(column->count() - 3, m_availableLine);
    column->insertSpacing(column->count() - 3, 4);

    column->addSpacing(8);
    column->addWidget(frameLabel(QStringLiteral("收款银行卡信息"), 16, 600, ui::palette::titleText));
    column->addSpacing(12);
    addField(bankName, plainLabel(QStringLiteral("开户行")), QStringLiteral("如：中国工商银行"), QStringLiteral("开户行"));
    auto *numberLabel = new QWidget;
    auto *numberRow = new QHBoxLayout(numberLabel);
    numberRow->setContentsMargins(0, 0, 0, 0);
    numberRow->addWidget(plainLabel(QStringLiteral("开户银行联行号")));
    numberRow->addStretch();
    m_lookup = new TextControl(QStringLiteral("点击查询"), 13, 400, ui::palette::statusBlue);
    m_lookup->setObjectName(QStringLiteral("bankNumberLookup"));
    m_lookup->setToolTip(QStringLiteral("在浏览器中查询联行号"));
    numberRow->addWidget(m_lookup);
    addField(bankNumber, numberLabel, QStringLiteral("请输入联行号（12位）"), QStringLiteral("开户银行联行号"));
    m_fields[bankNumber]->setInputMethodHints(Qt::ImhDigitsOnly);
    addField(accountName, plainLabel(QStringLiteral("账户名")), QStringLiteral("请输入账户名（持卡人姓名）"), QStringLiteral("账户名"));
    addField(idCard, plainLabel(QStringLiteral("身份证号")), QStringLiteral("请输入身份证号"), QStringLiteral("身份证号"));
    addField(cardNumber, plainLabel(QStringLiteral("银行卡号")), QStringLiteral("请输入16-19位银行卡号"), QStringLiteral("银行卡号"));
    m_fields[cardNumber]->setInputMethodHints(Qt::ImhDigitsOnly);

    // Invoice.
    column->addSpacing(8);
    column->addWidget(richLabel(QStringLiteral("上传发票") + red(QStringLiteral(" *")), 16, 600, ui::palette::titleText));
    column->addSpacing(8);
    column->addWidget(frameLabel(QStringLiteral("根据国家规定，企业付款需要开具发票。请上传您自己开具的PDF格式发票。"), 13, 400,
                                 ui::palette::textGrey, true));
    column->addSpacing(8);
    RoundedPanel *warning = noteBox(ui::palette::statusAmber, 0.12);
    auto *warningRow = new QHBoxLayout(warning);
    warningRow->setContentsMargins(12, 10, 12, 10);
    warningRow->addWidget(new ui::IconView(QStringLiteral("error_outline"), 16, QColor::fromRgba(ui::palette::statusAmber)), 0, Qt::AlignTop);
    warningRow->addWidget(frameLabel(QStringLiteral("重要提示：发票金额必须与提现金额一致，否则申请将被拒绝"), 13, 500,
                                     ui::palette::statusAmber, true), 1);
    column->addWidget(warning);
    column->addSpacing(8);
    RoundedPanel *guide = noteBox(ui::palette::statusBlue, 0.08);
    auto *guideColumn = new QVBoxLayout(guide);
    guideColumn->setContentsMargins(12, 10, 12, 10);
    guideColumn->setSpacing(6);
    guideColumn->addWidget(frameLabel(QStringLiteral("开票指南："), 13, 600, ui::palette::titleText));
    const std::pair<QString, QString> guides[] = {
        {QStringLiteral("支付佣金代扣代缴个人所得税操作"), settings.taxWithholdingGuideUrl},
        {QStringLiteral("电子税务局APP代开增值税发票流程"), settings.vatInvoiceGuideUrl},
        {QStringLiteral("数字分身推广佣金制度协议"), settings.commissionAgreementUrl}};
    for (const auto &[title, url] : guides) {
        auto *link = new TextControl(title, 13, 400, ui::palette::statusBlue);
        link->setObjectName(QStringLiteral("guideLink"));
        link->setToolTip(QStringLiteral("下载") + title);
        // The array of guides ends with the constructor, so the click handler gets its own copies
        // of the title and address.
        const QString name = title;
        const QString address = url;
        connect(link, &QPushButton::clicked, this, [this, name, address] { downloadWithdrawDocument(m_snack, name, address); });
        m_guides.append(link);
        guideColumn->addWidget(link, 0, Qt::AlignLeft);
    }
    column->addWidget(guide);
    column->addSpacing(12);

    // Page 0 is the upload box and page 1 the picked file; updateFileArea() selects them by these
    // numbers.
    m_fileStack = new QStackedWidget;
    m_upload = new UploadBox;
    m_upload->setObjectName(QStringLiteral("invoiceUpload"));
    m_fileStack->addWidget(m_upload);
    auto *picked = new RoundedPanel(ui::palette::infoBoxFill, 8);
    picked->setObjectName(QStringLiteral("invoicePicked"));
    auto *pickedRow = new QHBoxLayout(picked);
    pickedRow->setContentsMargins(12, 10, 8, 10);
    pickedRow->setSpacing(10);
    pickedRow->addWidget(new ui::IconView(QStringLiteral("chat_file_pdf"), 36));
    auto *pickedTexts = new QVBoxLayout;
    pickedTexts->setSpacing(2);
    // Cutting long names in the middle keeps both the beginning and the file extension readable.
    m_fileName = new ElidedText(QString(), 14, 500, ui::palette::titleText, Qt::ElideMiddle);
    m_fileSize = frameLabel(QString(), 12, 400, ui::palette::symbolGrey);
    pickedTexts->addWidget(m_fileName);
    pickedTexts->addWidget(m_fileSize);
    pickedRow->addLayout(pickedTexts, 1);
    m_removeFile = dialogCloseButton();
    m_removeFile->setObjectName(QStringLiteral("invoiceRemove"));
    m_removeFile->setToolTip(QStringLiteral("移除发票"));
    m_removeFile->setAccessibleName(QStringLiteral("移除发票"));
    pickedRow->addWidget(m_removeFile);
    m_fileStack->addWidget(picked);
    column->addWidget(m_fileStack);
    column->addSpacing(16);

    // Agreement.
    auto *agreeRow = new QHBoxLayout;
    agreeRow->setSpacing(6);
    m_agree = new AgreementCheck;
    m_agree->setObjectName(QStringLiteral("withdrawAgreement"));
    agreeRow->addWidget(m_agree, 0, Qt::AlignTop);
    QLabel *agreement = richLabel(QStringLiteral("我已阅读并同意<span style=\"color:%1\">《数字分身推广佣金制度协议》</span>")
                                          .arg(QColor::fromRgba(ui::palette::statusBlue).name()) +
                                      red(QStringLiteral(" *")),
                                  13, 400, ui::palette::textGrey);
    agreement->setCursor(Qt::PointingHandCursor);
    // Not stored anywhere: the label owns the filter.
    new ToggleOnClick(agreement, m_agree);
    agreeRow->addWidget(agreement, 1);
    column->addLayout(agreeRow);
    column->addSpacing(20);

    m_submit = new GradientButton(QStringLiteral("提交申请"), 16);
    m_submit->setObjectName(QStringLiteral("withdrawSubmit"));
    m_submit->setFixedHeight(48);
    column->addWidget(m_submit);
    column->addSpacing(20);

    RoundedPanel *tips = noteBox(ui::palette::statusGrey, 0.1);
    auto *tipsColumn = new QVBoxLayout(tips);
    tipsColumn->setContentsMargins(12, 10, 12, 10);
    tipsColumn->setSpacing(6);
    tipsColumn->addWidget(frameLabel(QStringLiteral("提现说明："), 13, 600, ui::palette::titleText));
    for (const QString &line : {QStringLiteral("1. 发票金额必须与提现金额一致，否则申请将被拒绝"),
                                QStringLiteral("2. 提现申请请于每月最后一日前提交，审核通过后，两个工作日内集中打款"),
                                QString(QStringLiteral("3. 如有疑问，请联系客服：") + settings.withdrawServiceContact)})
        tipsColumn->addWidget(frameLabel(line, 12, 400, ui::palette::textGrey, true));
    column->addWidget(tips);

    QScrollArea *scroll = thinScrollArea(content);
    // The fields take the keyboard; the area scrolls to the one that has it.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The pull-to-refresh callback holds a weak pointer, so a refresh that starts after the tab
    // has gone does nothing. The callback reads its capture before it first suspends and not
    // after.
    QPointer<WithdrawApplyTab> self(this);
    m_refresh = new ui::PullToRefreshWidget(scroll, {.onRefresh = [self]() -> QCoro::Task<> {
                                                         if (self && self->m_cubit)
                                                             co_await self->m_cubit->refresh();
                                                     },
                                                     .enablePullUp = false});
    // shown() and render() convert between page index and Shown by a cast, so the pages have to be
    // added in the order of the enumerators: loading, failed, form.
    m_stack->addWidget(loading);
    m_stack->addWidget(failed);
    m_stack->addWidget(m_refresh);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    // Behaviour.
    connect(m_fields[amount], &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString kept = leadingMatch(text, QStringLiteral("\\d+\\.?\\d{0,2}"));
        if (kept != text)
            m_fields[amount]->setText(kept);
        // Without a loaded summary the available amount counts as 0, and the typed amount is
        // checked against that.
        const double available = m_cubit && m_cubit->state().summary ? m_cubit->state().summary->availableAmount : 0;
        setMessage(amount, WithdrawCubit::validateAmount(kept, available));
        updateSubmit();
    });
    // Pattern and length limit of each field but the amount. A length of 0 switches the filter
    // off, so the bank and account names are taken as typed.
    const struct {
        Field field;
        const char *pattern;
        int maxLength;
    } filters[] = {{bankName, ".*", 0}, {bankNumber, "\\d*", 12}, {accountName, ".*", 0}, {idCard, "[\\dXx]*", 18}, {cardNumber, "\\d*", 19}};
    for (const auto &filter : filters) {
        const Field f = filter.field;
        const QString pattern = QString::fromLatin1(filter.pattern);
        const int maxLength = filter.maxLength;
        if (maxLength > 0)
            m_fields[f]->setMaxLength(maxLength);
        connect(m_fields[f], &QLineEdit::textEdited, this, [this, f, pattern, maxLength](const QString &text) {
            // Keeps the text up to the first character that doesn't fit: "12a34" in a digits field
            // becomes "12", and what follows the letter is dropped too.
            const QString kept = maxLength > 0 ? leadingMatch(text, pattern, maxLength) : text;
            if (kept != text)
                m_fields[f]->setText(kept);
            switch (f) {
            case bankName:
                m_info.bankName = kept;
                break;
            case bankNumber:
                m_info.bankNumber = kept;
                break;
            case accountName:
                m_info.accountName = kept;
                break;
            case idCard:
                // A final "x" is stored as "X" for the checks and the request, while the field
                // goes on showing what was typed.
                m_info.idCardNumber = kept.toUpper();
                break;
            case cardNumber:
                m_info.accountNumber = kept;
                break;
            // Listed to complete the switch. The amount has its own handler above, and submit()
            // reads it from the field, so m_info has no part for it.
            case amount:
                break;
            }
            updateSubmit();
        });
    }
    for (QLineEdit *field : m_fields) {
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (canSubmit())
                submit();
        });
    }
    // Fills in the whole available amount with two decimals, 1234.5 as "1234.50". As setText()
    // doesn't emit textEdited, the old message and the button are updated by hand; the amount
    // itself is not checked until submit().
    connect(m_all, &QPushButton::clicked, this, [this] {
        const double available = m_cubit && m_cubit->state().summary ? m_cubit->state().summary->availableAmount : 0;
        m_fields[amount]->setText(QString::number(available, 'f', 2));
        setMessage(amount, std::nullopt);
        updateSubmit();
    });
    connect(m_lookup, &QPushButton::clicked, this, &WithdrawApplyTab::openLookup);
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    // That is why pickInvoice() and submit() guard themselves against the tab being destroyed.
    connect(m_upload, &QPushButton::clicked, this, [this] { pickInvoice(); });
    connect(m_removeFile, &QPushButton::clicked, this, [this] {
        m_file.reset();
        updateFileArea();
        updateSubmit();
    });
    connect(m_agree, &QPushButton::toggled, this, [this](bool on) {
        m_agreed = on;
        updateSubmit();
    });
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_cubit)
            m_cubit->loadSummary();
    });
    // The signal reports later changes, so the state the cubit already has is drawn by the direct
    // call that follows.
    connect(m_cubit, &StateHolder::changed, this, &WithdrawApplyTab::render);
    render();
    updateFileArea();
}

WithdrawApplyTab::Shown WithdrawApplyTab::shown() const { return Shown(m_stack->currentIndex()); }

// Asks for visibility relative to this tab, so a message is also reported while the tab itself is
// off screen.
QString WithdrawApplyTab::message(Field f) const { return m_messages[f]->isVisibleTo(this) ? m_messages[f]->text() : QString(); }

void WithdrawApplyTab::render()
{
    if (!m_cubit)
        return;
    const WithdrawState &s = m_cubit->state();
    // Loading wins over a summary that is already there. Neither loading nor a summary means
    // failed, which is also what a tab shows before the first load has begun.
    m_stack->setCurrentIndex(int(s.isLoading ? Shown::loading : !s.summary ? Shown::failed : Shown::form));
    const double available = s.summary ? s.summary->availableAmount : 0;
    m_availableLine->setText(QStringLiteral("最低提现金额 ¥100，可提现 ¥") + QString::number(available, 'f', 2));
    updateSubmit();
    showErrorOfState();
}

// An error that arrives while the tab is hidden stays in the state until a later render() finds
// the tab visible. Once handled it is cleared, so that the next state change doesn't show it
// again.
void WithdrawApplyTab::showErrorOfState()
{
    // Only this tab shows the holder's messages, and only while it is on screen.
    if (!m_cubit || !m_cubit->state().error || !isVisible())
        return;
    const QString text = *m_cubit->state().error;
    if (m_snack)
        m_snack->showMessage(text, SnackArea::Kind::error, 3000);
    m_cubit->clearError();
}

// Text and visibility change together: no value empties the label as well as hiding it.
// canSubmit() relies on this, since it tests the text of the amount's message and not its
// visibility.
void WithdrawApplyTab::setMessage(Field f, const std::optional<QString> &text)
{
    m_messages[f]->setText(text.value_or(QString()));
    m_messages[f]->setVisible(text.has_value());
}

// Writes all five bank messages, so fields without an error lose the message of an earlier
// attempt. The amount's message is left alone.
void WithdrawApplyTab::showErrors(const BankCardErrors &e)
{
    setMessage(bankName, e.bankNameError);
    setMessage(bankNumber, e.bankNumberError);
    setMessage(accountName, e.accountNameError);
    setMessage(idCard, e.idCardNumberError);
    setMessage(cardNumber, e.accountNumberError);
}

// Needs all six fields, the invoice and the agreement. A message at the amount blocks submission,
// while bank messages don't: they are renewed by submit() alone, so blocking on them would leave
// no way to try again after a correction.
bool WithdrawApplyTab::canSubmit() const
{
    const bool busy = m_submitting || (m_cubit && m_cubit->state().isSubmitting);
    return !m_fields[amount]->text().isEmpty() && m_messages[amount]->text().isEmpty() && !m_info.bankName.isEmpty() &&
           !m_info.bankNumber.isEmpty() && !m_info.accountName.isEmpty() && !m_info.idCardNumber.isEmpty() &&
           !m_info.accountNumber.isEmpty() && m_file.has_value() && m_agreed && !busy;
}

void WithdrawApplyTab::updateSubmit()
{
    // Busy through every step (identity check, upload, application), so it keeps the keyboard.
    m_submit->setBusy(m_submitting || (m_cubit && m_cubit->state().isSubmitting));
    // canSubmit() is false while busy, and a disabled button would lose the focus, so a busy one
    // stays enabled. Clicks on it do nothing because submit() asks canSubmit() first. setBusy()
    // has to come before this line, which reads the flag back.
    m_submit->setEnabled(canSubmit() || m_submit->isBusy());
}

void WithdrawApplyTab::updateFileArea()
{
    m_fileStack->setCurrentIndex(m_file ? 1 : 0);
    // A stacked widget reserves room for its tallest page, so without a fixed height the 64 pixel
    // file row would keep the 120 of the upload box.
    m_fileStack->setFixedHeight(m_file ? 64 : 120);
    if (m_file) {
        m_fileName->setText(m_file->name);
        m_fileSize->setText(megabytesText(m_file->size));
    }
}

// A file of exactly kMaxInvoiceBytes is accepted. A larger one is refused with a message and
// leaves m_file as it was.
void WithdrawApplyTab::takeInvoice(const InvoiceFileInfo &file)
{
    if (file.size > kMaxInvoiceBytes) {
        if (m_snack)
            m_snack->showMessage(tooLargeText(), SnackArea::Kind::error, 4000);
        return;
    }
    m_file = file;
    updateFileArea();
    updateSubmit();
}

QCoro::Task<> WithdrawApplyTab::pickInvoice()
{
    // One file and one picker at a time: a chosen invoice has to be removed before another can be
    // picked, and m_picking stops a second click from opening a second picker.
    if (m_file || m_picking)
        co_return;
    m_picking = true;
    QPointer<WithdrawApplyTab> self(this);
    QStringList extensions{QStringLiteral("pdf")};
    const std::optional<FilePickerResult> result = co_await FileUtil::instance().pickFile(FileType::custom, false, extensions);
    // The tab may have been destroyed while the picker was open, so no member may be touched
    // before this check.
    if (!self)
        co_return;
    // Reset before the result is looked at; otherwise a cancelled picker would leave the upload
    // box dead.
    m_picking = false;
    if (!result || result->files.isEmpty())
        co_return;
    const PlatformFile &file = result->files.first();
    // If the picker gives no name, the last part of the path stands in: "/tmp/a.pdf" shows as
    // "a.pdf".
    takeInvoice({.path = file.path, .name = file.name.isEmpty() ? QFileInfo(file.path).fileName() : file.name, .size = file.size});
}

// Falls back in steps: open the address, else copy it and say so, else show the address itself,
// for 5 seconds instead of 3 because it has to be read off. Without a snack area it ends after the
// attempt to open.
void WithdrawApplyTab::openLookup()
{
    const QString address = AppSettings::current().bankNumberLookupUrl;
    const bool opened = urlOpener() ? urlOpener()(QUrl(address)) : openBankNumberLookup();
    if (opened || !m_snack)
        return;
    if (ClipboardUtil::copyToClipboard(address))
        m_snack->showMessage(lookupCopiedText(), SnackArea::Kind::plain, 3000);
    else
        m_snack->showMessage(visitByHandPrefix() + address, SnackArea::Kind::plain, 5000);
}

// Clearing a field doesn't emit textEdited, so m_info and the messages have to be reset here by
// hand; otherwise canSubmit() would go on seeing the old bank data behind empty fields.
void WithdrawApplyTab::clearForm()
{
    for (QLineEdit *field : m_fields)
        field->clear();
    m_info = BankCardInfo{};
    showErrors(BankCardErrors::empty());
    setMessage(amount, std::nullopt);
    m_file.reset();
    m_agree->setChecked(false);
    m_agreed = false;
    updateFileArea();
    updateSubmit();
}

// Checks the bank data, then the amount, and then awaits three cubit calls, each of which runs
// only if the one before succeeded. On failure the form keeps its content for another attempt; it
// is cleared only after the application went through.
QCoro::Task<> WithdrawApplyTab::submit()
{
    if (!canSubmit() || !m_cubit)
        co_return;
    if (const std::optional<BankCardErrors> errors = WithdrawCubit::validateBankCardInfo(m_info)) {
        showErrors(*errors);
        co_return;
    }
    showErrors(BankCardErrors::empty());
    // Read once, in cents; "全部" fills the field without a check, so it is checked here too.
    const QString amountText = m_fields[amount]->text();
    const std::optional<qint64> cents = WithdrawCubit::amountInCents(amountText);
    if (!cents) {
        const double available = m_cubit->state().summary ? m_cubit->state().summary->availableAmount : 0;
        // When validateAmount() finds no fault in a text that still has no value in cents, the
        // too-large message is used. Either way the amount now has a message, which disables the
        // button until the field is edited or refilled.
        setMessage(amount, WithdrawCubit::validateAmount(amountText, available).value_or(WithdrawCubit::amountTooLargeText()));
        updateSubmit();
        co_return;
    }
    // Bridges the moments between the cubit's calls, so the button stays busy from here to
    // finish() and a second submission can't start.
    m_submitting = true;
    updateSubmit();
    QPointer<WithdrawApplyTab> self(this);
    QPointer<WithdrawCubit> cubit = m_cubit;
    // Copies, because the waits below can outlast the tab, and because the fields stay editable
    // meanwhile: the application is sent with the data that was checked.
    const BankCardInfo info = m_info;
    const InvoiceFileInfo file = *m_file;
    // Has to run on each way out from here on, or the button would stay busy for good. It does
    // nothing when the tab is gone.
    const auto finish = [self] {
        if (!self)
            return;
        self->m_submitting = false;
        self->updateSubmit();
    };
    // Named before the await: g++ 12 mishandles a braced temporary in the operand.
    IdCardCheck check;
    check.name = info.accountName;
    check.idNumber = info.idCardNumber;
    const bool verified = co_await cubit->verifyIdCard(check);
    // After a wait both the tab and the cubit may be gone, so they are checked before the next
    // call uses them.
    if (!self || !cubit || !verified) {
        finish();
        co_return;
    }
    const std::optional<QString> address = co_await cubit->uploadInvoiceFile(file.path);
    if (!self || !cubit || !address) {
        finish();
        co_return;
    }
    // An amount typed without a point goes as an integer.
    const JsonNumber number = amountText.contains(QLatin1Char('.')) ? JsonNumber::real(double(*cents) / 100)
                                                                    : JsonNumber::whole(*cents / 100);
    const bool applied = co_await cubit->applyWithdraw(number, info, *address);
    // Called before the result is looked at, so the button is freed after a refused application as
    // well.
    finish();
    if (!self || !applied)
        co_return;
    self->clearForm();
    if (self->m_snack)
        self->m_snack->showMessage(submittedText(), SnackArea::Kind::success, 4000);
}

// ---- the screen

WithdrawScreen::WithdrawScreen(WithdrawCubit *cubit, QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_tabs(new ui::TabController(2, 0, this)), m_pages(new ui::SwipePager)
{
    setObjectName(QStringLiteral("WithdrawScreen"));
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ui::CustomNavigationBar({.title = QStringLiteral("提现管理"), .backgroundColor = QColor::fromRgba(ui::palette::white),
                                                   .backButtonType = ui::BackButtonType::defaultType}));
    const QStringList names{QStringLiteral("申请提现"), QStringLiteral("提现记录")};
    auto *bar = new ui::CustomTabBar(
        2,
        [names](int i, qreal selection, QColor, QColor text) {
            QLabel *label = frameLabel(names.at(i), 16, selection > 0.5 ? 600 : 400, text.rgba());
            return label;
        },
        m_tabs, {});
    // The tabs switch from the keyboard with Ctrl+Tab, as a tab widget's do.
    bar->scrollArea()->setFocusPolicy(Qt::NoFocus);
    // Qt reports Tab with Shift held as Key_Backtab, so the backward shortcut has to name that
    // key.
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // With two tabs 1 - index is the other one, 0 to 1 and 1 to 0, so both shortcuts do the
        // same. A third tab would need a real step forwards and backwards.
        connect(shortcut, &QShortcut::activated, this, [this] { selectTab(1 - m_tabs->index()); });
    }
    auto *barHolder = new QWidget;
    fillBackground(barHolder, ui::palette::white);
    auto *barRow = new QVBoxLayout(barHolder);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->addWidget(bar);
    column->addWidget(barHolder);
    // Created before the apply tab, which takes the pointer in its constructor.
    m_snack = new SnackArea(this);
    m_apply = new WithdrawApplyTab(cubit, m_snack);
    m_records = new WithdrawRecordsTab(cubit);
    // The order of the pages is the tab index: tabMoved() takes index 1 to be the records.
    m_pages->addPage(m_apply);
    m_pages->addPage(m_records);
    m_pages->follow(m_tabs);
    column->addWidget(m_pages, 1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ui::CustomBgView(page, std::nullopt, QColor::fromRgba(ui::palette::webPageBackground)));

    connect(m_tabs, &ui::TabController::indexChanged, this, [this] {
        // A changed index starts a new stay, so coming back to the records loads them again.
        m_restedOnRecords = false;
        tabMoved();
    });
    connect(m_tabs, &ui::TabController::animationChanged, this, &WithdrawScreen::tabMoved);
    // Comes last, when the apply tab is already listening and can show the loading state.
    m_cubit->loadSummary();
}

int WithdrawScreen::currentTab() const { return m_tabs->index(); }

void WithdrawScreen::selectTab(int index) { m_tabs->animateTo(index); }

// Loads the records once the tabs have come to rest on them, once per stay. It is called for each
// animation step, so the flag folds a burst of calls into a single queued check.
void WithdrawScreen::tabMoved()
{
    if (m_restCheckQueued)
        return;
    m_restCheckQueued = true;
    // The animation's last step arrives while it still runs: look once it has stopped.
    QTimer::singleShot(0, this, [this] {
        // Cleared first, because the delayed call below goes through tabMoved() again and would
        // return at once if the flag were still set.
        m_restCheckQueued = false;
        if (m_tabs->isAnimating()) {
            // Still moving: look again after 30 ms. The timers have this screen as their context,
            // so they don't fire once it has been destroyed.
            QTimer::singleShot(30, this, [this] { tabMoved(); });
            return;
        }
        if (m_tabs->index() == 1 && !m_restedOnRecords && m_cubit) {
            m_restedOnRecords = true;
            m_cubit->loadAllRecords(true);
        }
    });
}

}  // namespace app::money
