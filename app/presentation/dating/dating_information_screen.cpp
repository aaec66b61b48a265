/*
 * Builds the form for the user's dating profile and for the person looked for, and keeps it in
 * step with its cubit. Chips and pickers send each choice to the cubit, whose change signal runs
 * render, and render sets the chips, values, marks and save button from the state. The two text
 * areas take another path: they are tied to the cubit's text controllers and render leaves them
 * alone. The birthday and age pickers open as sheets that write back through a callback. A
 * successful save shows a toast and leaves the page.
 */
#include "app/presentation/dating/dating_information_screen.h"

#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/page_dialog.h"
#include "app/di/service_locator.h"
#include "app/presentation/dating/dating_widgets.h"
#include "app/presentation/group/group_widgets.h"
#include "app/routes/app_router.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/navigation.h"

#include <QAbstractButton>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QVBoxLayout>

namespace app {

using namespace dating_colors;

namespace {

// The alpha byte comes first: 0xB2 is about 70 percent and 0x80 about half. Both need
// QColor::fromRgba, as the plain QColor constructor ignores the alpha.
constexpr QRgb kCardFill = 0xB2EFF2F6;
constexpr QRgb kRowFill = 0x80FFFFFF;

QString savedToastText() { return QStringLiteral("保存成功"); }
QString missingToastText() { return QStringLiteral("请完善必填项"); }

// A pill to pick one value: blue with white text when selected, else plain dark text.
class FormChip : public QAbstractButton {
public:
    FormChip(const QString &text, QWidget *parent) : QAbstractButton(parent)
    {
        setText(text);
        setAccessibleName(text);
        // A click does not toggle the chip. It only reports the press, and the selection comes
        // back from the state through setSelected.
        setCheckable(false);
        setFont(ui::AppFonts::font(13));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // The 28 extra pixels leave 14 on each side of the text.
        setFixedSize(QFontMetrics(font()).horizontalAdvance(text) + 28, 30);
    }
    void setSelected(bool selected)
    {
        // render calls this on each state change, so an unchanged chip skips the repaint.
        if (selected == m_selected)
            return;
        m_selected = selected;
        setAccessibleDescription(selected ? QStringLiteral("已选择") : QString());
        update();
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(kRing));
            // A radius of half the height rounds the ends fully: the inset box is 29 high, so the
            // radius is 14.5.
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, QRectF(rect()), height() / 2.0);
        p.setPen(m_selected ? QColor(Qt::white) : QColor::fromRgba(kInk));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return and Enter click here; other keys, such as Space, are left to the base class.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    bool m_selected = false;
};

// A value that opens a picker: its text (in the hint colour while it asks to choose) and,
// for the birthday, a small arrow.
class PickerValue : public QAbstractButton {
public:
    // With an arrow the value takes the free width of its row and reads from the left; without one
    // it prefers the width of its text and is centred.
    PickerValue(bool arrow, QWidget *parent) : QAbstractButton(parent), m_arrow(arrow)
    {
        setFont(ui::AppFonts::font(13));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(32);
        setSizePolicy(arrow ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void setValue(const QString &value)
    {
        setText(value);
        setAccessibleName(value);
        // sizeHint depends on the text, so the layout has to ask for it again; otherwise a longer
        // value would keep the old width.
        updateGeometry();
        update();
    }
    // The extra width matches the margins in paintEvent: 8 on each side without an arrow. With
    // one, 20 are kept free on the right for the arrow and 8 are spare.
    QSize sizeHint() const override { return {QFontMetrics(font()).horizontalAdvance(text()) + (m_arrow ? 28 : 16), 32}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, QRectF(rect()), 8);
        // The placeholder is recognised by its wording, not by a flag: \"请选择\" and \"请选择生日\" get
        // the hint colour, \"25岁\" does not. A new placeholder has to contain the same words to be
        // drawn as one.
        const bool hint = text().contains(QStringLiteral("请选择"));
        p.setPen(QColor::fromRgba(hint ? kHint : kInk));
        p.setFont(font());
        QRect textBox = rect().adjusted(m_arrow ? 0 : 8, 0, m_arrow ? -20 : -8, 0);
        p.drawText(textBox, (m_arrow ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter, text());
        if (m_arrow) {
            // A small chevron pointing right.
            const QPointF c(width() - 10, height() / 2.0);
            p.setPen(QPen(QColor::fromRgba(kHint), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QList<QPointF>{c + QPointF(-3, -5), c + QPointF(2, 0), c + QPointF(-3, 5)});
        }
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    bool m_arrow;
};

// The half-transparent white pill of "保存".
class SavePill : public QAbstractButton {
public:
    explicit SavePill(QWidget *parent) : QAbstractButton(parent)
    {
        setText(QStringLiteral("保存"));
        setAccessibleName(text());
        setFont(ui::AppFonts::font(14, 500));
        setFixedSize(62, 34);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset is half the pen's width of 0.8, which keeps the whole outline inside the
        // widget.
        const QRectF r = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
        p.setPen(QPen(QColor(255, 255, 255, 128), 0.8));
        // While pressed the pill is more opaque, with an alpha of 200 instead of 128.
        p.setBrush(isDown() ? QColor(255, 255, 255, 200) : QColor(255, 255, 255, 128));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, QRectF(rect()), height() / 2.0);
        p.setPen(QColor::fromRgba(kBlue));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

// A rounded block with a fill and an optional white border.
class FormPanel : public QWidget {
public:
    FormPanel(qreal radius, QRgb fill, bool border, QWidget *parent)
        : QWidget(parent), m_radius(radius), m_fill(fill), m_border(border)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(m_border ? QPen(Qt::white, 1) : Qt::NoPen);
        p.setBrush(QColor::fromRgba(m_fill));
        // Half a pixel of inset keeps the one pixel border inside the widget instead of cutting it
        // at the edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    qreal m_radius;
    QRgb m_fill;
    bool m_border;
};

QLabel *formText(const QString &text, int size, int weight, QRgb colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // With plain text set, QLabel does not look for markup in the string and shows it as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ui::AppFonts::font(size, weight));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    label->setPalette(pal);
    return label;
}

// The app icon in a white circle, then the note.
QWidget *formNote(const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *icon = new QLabel(row);
    icon->setFixedSize(26, 26);
    const qreal dpr = 2;
    // At a ratio of 2 these 52 pixels cover 26 logical ones, the label's size, so the drawing
    // below uses coordinates up to 26 and stays sharp on dense displays.
    QPixmap picture(QSize(52, 52));
    picture.setDevicePixelRatio(dpr);
    // A new pixmap has undefined content, so it is cleared before anything is drawn; the corners
    // outside the circle stay transparent.
    picture.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the pixmap before the
        // label takes it.
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(0xFFE5E5E5), 1));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(0.5, 0.5, 25, 25));
        QPainterPath clip;
        clip.addEllipse(QRectF(1, 1, 24, 24));
        // The clip is one pixel smaller all round than the picture, so the square icon is cut to a
        // circle and leaves the grey ring visible.
        p.setClipPath(clip);
        ui::KitIcons::paint(p, QRectF(1, 1, 24, 24), QStringLiteral("assets/images/launch_icon.png"));
    }
    icon->setPixmap(picture);
    layout->addWidget(icon);
    QLabel *label = formText(text, 14, 500, kInk, row);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return row;
}

QPlainTextEdit *formArea(const QString &hint, DatingTextController *controller, QWidget *parent)
{
    auto *area = new QPlainTextEdit(parent);
    area->setPlaceholderText(hint);
    area->setFont(ui::AppFonts::font(13));
    area->setFixedHeight(100);
    area->setFrameShape(QFrame::NoFrame);
    // Tab moves on to the next control instead of typing a tab character, so the form can be
    // walked through by keyboard.
    area->setTabChangesFocus(true);
    area->setAccessibleName(hint);
    area->setStyleSheet(QStringLiteral("QPlainTextEdit{background:rgba(255,255,255,128);border:none;border-radius:12px;"
                                       "padding:6px 8px;color:#13161F;}"));
    // Set before the connections are made, so the first text is not reported back to the
    // controller as an edit.
    area->setPlainText(controller->text());
    useThinScrollBars(area);
    // Field and controller follow each other; a cursor move is reported too.
    QObject::connect(area, &QPlainTextEdit::textChanged, controller, [area, controller] {
        controller->setText(area->toPlainText());
    });
    QObject::connect(area, &QPlainTextEdit::cursorPositionChanged, controller,
                     [controller] { controller->notifyCursorMoved(); });
    QObject::connect(area, &QPlainTextEdit::selectionChanged, controller,
                     [controller] { controller->notifyCursorMoved(); });
    QObject::connect(controller, &TextController::textChanged, area, [area](const QString &text) {
        // This test ends the loop between the two: typing sets the controller, whose signal comes
        // back here with the same text and stops. Without it each key press would reset the field
        // through setPlainText and throw the cursor off its place.
        if (area->toPlainText() != text) {
            area->setPlainText(text);
            // setPlainText leaves the cursor at the start, so it is moved behind the new text.
            area->moveCursor(QTextCursor::End);
        }
    });
    ui::addFocusRingLayer(area, 12);
    return area;
}

}  // namespace

DatingInformationScreen::DatingInformationScreen(const QString &avatarCode, DatingInformationCubit *cubit, QWidget *parent)
    : QWidget(parent), m_cubit(cubit)
{
    // A caller may hand in a cubit; without one the screen makes its own from the located
    // repository.
    if (!m_cubit)
        m_cubit = new DatingInformationCubit(avatarCode, serviceLocator().makeOr<DatingRepository, DatingRepositoryImpl>());
    // Either way the screen becomes the parent, so it owns the cubit and a caller must not delete
    // it or share it beyond the screen's life.
    m_cubit->setParent(this);

    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);

    auto *save = new SavePill(nullptr);
    m_save = save;
    auto *saveSlot = new QWidget;
    auto *saveLayout = new QHBoxLayout(saveSlot);
    saveLayout->setContentsMargins(0, 0, 16, 0);
    saveLayout->addStretch();
    saveLayout->addWidget(save);
    ui::CustomNavigationBar::Options bar;
    bar.title = QStringLiteral("完善我的资料");
    bar.rightView = saveSlot;
    bar.backButtonType = ui::BackButtonType::circle;
    pageLayout->addWidget(new ui::CustomNavigationBar(bar));
    connect(save, &QAbstractButton::clicked, this, [this] { saveTapped(); });

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    useThinScrollBars(scroll);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 20, 16, 34);
    column->setSpacing(0);
    scroll->setWidget(body);
    pageLayout->addWidget(scroll, 1);

    // Makes one 48 pixel row with its title and a hidden red star, and returns the row with its
    // layout so that the caller can add the controls. The star is stored under the key, which has
    // to be the same string that validateRequiredFields puts into the warnings; with another
    // spelling it would never show.
    const auto makeRow = [this](QWidget *card, const QString &title, const QString &key) {
        auto *row = new FormPanel(12, kRowFill, false, card);
        row->setFixedHeight(48);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 0, 12, 0);
        layout->setSpacing(0);
        auto *labelBox = new QWidget(row);
        // The fixed width lines up the controls of all rows, and the star can appear without
        // pushing them aside.
        labelBox->setFixedWidth(60);
        auto *labelLayout = new QHBoxLayout(labelBox);
        labelLayout->setContentsMargins(0, 0, 0, 0);
        labelLayout->setSpacing(2);
        labelLayout->addWidget(formText(title, 13, 400, kHint, labelBox));
        QLabel *mark = formText(QStringLiteral("*"), 13, 700, kRed, labelBox);
        mark->hide();
        m_marks.insert(key, mark);
        labelLayout->addWidget(mark);
        labelLayout->addStretch();
        layout->addWidget(labelBox);
        return std::pair<QWidget *, QHBoxLayout *>(row, layout);
    };
    const auto makeCard = [body] {
        auto *card = new FormPanel(24, kCardFill, true, body);
        auto *layout = new QVBoxLayout(card);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(12);
        return std::pair<QWidget *, QVBoxLayout *>(card, layout);
    };

    column->addWidget(formNote(QStringLiteral("资料越完善，匹配度越高"), body));
    column->addSpacing(16);
    auto [profileCard, profileLayout] = makeCard();
    {
        auto [row, layout] = makeRow(profileCard, QStringLiteral("性别"), QStringLiteral("gender"));
        layout->setSpacing(12);
        const QStringList names{QStringLiteral("男"), QStringLiteral("女"), QStringLiteral("其他")};
        for (int i = 0; i < names.size(); ++i) {
            auto *chip = new FormChip(names[i], row);
            // The position in the list is the stored value: 男 is 1, 女 is 2 and 其他 is 3. render
            // compares with i + 1 as well, so reordering the names would change the meaning of
            // saved data.
            const qint64 value = i + 1;
            connect(chip, &QAbstractButton::clicked, this, [this, value] { m_cubit->updateProfileGender(value); });
            m_genderChips.append(chip);
            layout->addWidget(chip);
        }
        layout->addStretch();
        profileLayout->addWidget(row);
    }
    {
        auto [row, layout] = makeRow(profileCard, QStringLiteral("年龄"), QStringLiteral("birthday"));
        auto *value = new PickerValue(true, row);
        m_birthday = value;
        connect(value, &QAbstractButton::clicked, this, [this] { openBirthdayPicker(); });
        layout->addWidget(value, 1);
        profileLayout->addWidget(row);
    }
    m_introduction = formArea(QStringLiteral("分享你的兴趣爱好、经历、性格特点等，让 TA 更了解你～"),
                              m_cubit->selfIntroductionController(), profileCard);
    profileLayout->addWidget(m_introduction);
    column->addWidget(profileCard);
    column->addSpacing(16);
    column->addWidget(formNote(QStringLiteral("你希望我帮你发现什么样的人？"), body));
    column->addSpacing(16);
    auto [preferenceCard, preferenceLayout] = makeCard();
    {
        auto [row, layout] = makeRow(preferenceCard, QStringLiteral("性别"), QStringLiteral("targetGender"));
        layout->setSpacing(12);
        const QStringList names{QStringLiteral("男"), QStringLiteral("女"), QStringLiteral("不限")};
        for (int i = 0; i < names.size(); ++i) {
            auto *chip = new FormChip(names[i], row);
            // The wanted gender is kept as text, unlike the user's own, which is a number: 不限 is
            // stored as \"3\".
            const QString value = QString::number(i + 1);
            connect(chip, &QAbstractButton::clicked, this, [this, value] { m_cubit->updatePreferenceTargetGender(value); });
            m_targetChips.append(chip);
            layout->addWidget(chip);
        }
        layout->addStretch();
        preferenceLayout->addWidget(row);
    }
    {
        auto [row, layout] = makeRow(preferenceCard, QStringLiteral("年龄"), QStringLiteral("targetAgeRange"));
        auto *min = new PickerValue(false, row);
        auto *max = new PickerValue(false, row);
        m_minAge = min;
        m_maxAge = max;
        // Both ends use one picker method; the flag says which end it sets, while the other end
        // limits the wheel.
        connect(min, &QAbstractButton::clicked, this, [this] { openAgePicker(true); });
        connect(max, &QAbstractButton::clicked, this, [this] { openAgePicker(false); });
        layout->addWidget(min);
        layout->addSpacing(12);
        layout->addWidget(formText(QStringLiteral("至"), 13, 400, kInk, row));
        layout->addSpacing(12);
        layout->addWidget(max);
        layout->addStretch();
        preferenceLayout->addWidget(row);
    }
    m_description = formArea(QStringLiteral("描述你理想中的 TA：性格、经历、条件等，越详细匹配越精准～"),
                             m_cubit->descriptionController(), preferenceCard);
    preferenceLayout->addWidget(m_description);
    column->addWidget(preferenceCard);
    column->addStretch();

    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new ui::CustomBgView(page, std::nullopt, QColor::fromRgba(0xFFEEF2F6)));

    // Connected before loadData starts, so the loading state and the result both reach render.
    connect(m_cubit, &StateHolder::changed, this, &DatingInformationScreen::render);
    // Draws the form once from the state as it stands; with no request yet, the values show their
    // placeholders and the save button stays hidden.
    render();
    m_cubit->loadData();
}

DatingInformationScreen::~DatingInformationScreen()
{
    // Closed here while the screen's own members still exist. As a child object the cubit is
    // deleted later, by the base class destructor.
    if (m_cubit)
        m_cubit->close();
}

// Gives a null pointer for a key that no row was made with.
QLabel *DatingInformationScreen::requiredMark(const QString &key) const { return m_marks.value(key); }

void DatingInformationScreen::render()
{
    const DatingInformationState &state = m_cubit->state();
    m_save->setVisible(state.hasChanges());
    // Until a request is loaded, empty commands stand in for it, so the code below needs no second
    // path: no chip is selected and the pickers ask to choose.
    const DatingProfileCreateCmd profile = state.currentRequest ? state.currentRequest->profile : DatingProfileCreateCmd{};
    const DatingPreferenceCmd preference = state.currentRequest ? state.currentRequest->preference : DatingPreferenceCmd{};
    for (int i = 0; i < m_genderChips.size(); ++i)
        static_cast<FormChip *>(m_genderChips[i])->setSelected(profile.gender && *profile.gender == i + 1);
    // An absent target gender equals none of the numbers, so no chip is selected.
    for (int i = 0; i < m_targetChips.size(); ++i)
        static_cast<FormChip *>(m_targetChips[i])->setSelected(preference.targetGender == QString::number(i + 1));
    static_cast<PickerValue *>(m_birthday)->setValue(profile.birthday ? *profile.birthday : QStringLiteral("请选择生日"));
    const auto ageText = [](const std::optional<qint64> &age) {
        return age ? QString::number(*age) + QStringLiteral("岁") : QStringLiteral("请选择");
    };
    static_cast<PickerValue *>(m_minAge)->setValue(ageText(preference.targetAgeMin));
    static_cast<PickerValue *>(m_maxAge)->setValue(ageText(preference.targetAgeMax));
    // Goes over all the stars, not just the reported ones, so a star disappears as soon as its key
    // has left the warnings.
    for (auto it = m_marks.constBegin(); it != m_marks.constEnd(); ++it)
        it.value()->setVisible(state.requiredFieldsWarning.contains(it.key()));
}

// Opens three linked wheels for year, month and day, starting at the stored birthday. Turning a
// wheel changes nothing in the form; the cubit is updated from the callback given to the sheet.
PickerSheet *DatingInformationScreen::openBirthdayPicker()
{
    const std::optional<DatingProfileCreateCmd> profile =
        m_cubit->state().currentRequest ? std::optional(m_cubit->state().currentRequest->profile) : std::nullopt;
    const QDate today = QDate::currentDate();
    const QDate earliest(1900, 1, 1);
    QDate start = dating_form::birthdayDate(profile ? profile->birthday : std::nullopt);
    // A missing or unreadable birthday starts the wheels at today.
    if (!start.isValid())
        start = today;
    // Keeps the start within the years the wheel offers: a stored date in 1890 becomes 1 January
    // 1900, and one in the future becomes today.
    start = std::clamp(start, earliest, today);

    auto *content = new QWidget;
    auto *layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *years = new WheelPicker(content);
    auto *months = new WheelPicker(content);
    auto *days = new WheelPicker(content);
    years->setObjectName(QStringLiteral("yearWheel"));
    months->setObjectName(QStringLiteral("monthWheel"));
    days->setObjectName(QStringLiteral("dayWheel"));
    layout->addWidget(years, 3);
    layout->addWidget(months, 2);
    layout->addWidget(days, 2);
    QStringList yearItems;
    for (int y = earliest.year(); y <= today.year(); ++y)
        yearItems.append(QString::number(y) + QStringLiteral("年"));
    // Indexes count from the earliest year, so 1995 sits at 1995 - 1900 = 95.
    years->setItems(yearItems, start.year() - earliest.year());
    // Months and days follow the year and month, never past today.
    const auto refill = [=](int monthIndex, int dayIndex) {
        const int year = earliest.year() + years->currentIndex();
        // If today is 10 March, the current year offers three months and its March ten days, while
        // earlier years offer the full calendar.
        const int lastMonth = year == today.year() ? today.month() : 12;
        QStringList monthItems;
        for (int m = 1; m <= lastMonth; ++m)
            monthItems.append(QString::number(m) + QStringLiteral("月"));
        {
            // Setting the months must not raise the signal connected below, which would run refill
            // again from inside itself.
            const QSignalBlocker block(months);
            months->setItems(monthItems, monthIndex);
        }
        // Read back from the wheel instead of taken from monthIndex, so the days are counted for
        // the month that is now shown, even if the list has become shorter.
        const int month = months->currentIndex() + 1;
        // The year matters for February: 29 days in 2024, 28 in 2023.
        int lastDay = QDate(year, month, 1).daysInMonth();
        if (year == today.year() && month == today.month())
            lastDay = today.day();
        QStringList dayItems;
        for (int d = 1; d <= lastDay; ++d)
            dayItems.append(QString::number(d) + QStringLiteral("日"));
        const QSignalBlocker block(days);
        days->setItems(dayItems, dayIndex);
    };
    // Fills the month and day wheels before any signal is connected. Dates count from 1 and
    // indexes from 0, hence the subtraction.
    refill(start.month() - 1, start.day() - 1);
    connect(years, &WheelPicker::currentIndexChanged, content,
            [=] { refill(months->currentIndex(), days->currentIndex()); });
    // The day wheel needs no such connection, as no other wheel depends on the day.
    connect(months, &WheelPicker::currentIndexChanged, content, [=] { refill(months->currentIndex(), days->currentIndex()); });

    // The sheet is given the window, not this screen, so its callback may run after the cubit has
    // gone; the QPointer is null then.
    QPointer<DatingInformationCubit> cubit = m_cubit;
    return new PickerSheet(window(), content, [=] {
        // Turns the three indexes back into a date: 95, 4 and 11 give 12 May 1995.
        const QDate chosen(earliest.year() + years->currentIndex(), months->currentIndex() + 1, days->currentIndex() + 1);
        // A combination that is not a real date is dropped and leaves the stored birthday
        // unchanged.
        if (cubit && chosen.isValid())
            cubit->updateProfileBirthday(dating_form::birthdayText(chosen));
    });
}

// Opens one wheel of ages for either end of the wanted range. Both ends are read when the sheet
// opens, and the callback uses those values.
PickerSheet *DatingInformationScreen::openAgePicker(bool minimum)
{
    const std::optional<DatingPreferenceCmd> preference =
        m_cubit->state().currentRequest ? std::optional(m_cubit->state().currentRequest->preference) : std::nullopt;
    const std::optional<qint64> min = preference ? preference->targetAgeMin : std::nullopt;
    const std::optional<qint64> max = preference ? preference->targetAgeMax : std::nullopt;
    const dating_form::AgeWheel range = minimum ? dating_form::minimumAgeWheel(min, max) : dating_form::maximumAgeWheel(min, max);
    auto *wheel = new WheelPicker;
    wheel->setObjectName(QStringLiteral("ageWheel"));
    QStringList items;
    for (int age = range.first; age <= range.last; ++age)
        items.append(QString::number(age) + QStringLiteral("岁"));
    // The wheel wants an index, not an age: with a range from 18 to 30 and a start of 20 it is 2.
    // The callback below adds the first age again.
    wheel->setItems(items, range.start - range.first);
    QPointer<DatingInformationCubit> cubit = m_cubit;
    return new PickerSheet(window(), wheel, [=] {
        const qint64 chosen = range.first + wheel->currentIndex();
        if (!cubit)
            return;
        // The update takes both ends, so the one not being picked is passed along as it was. If
        // that end is still absent, the row's star is not cleared yet.
        if (minimum)
            cubit->updatePreferenceAgeRange(chosen, max);
        else
            cubit->updatePreferenceAgeRange(min, chosen);
    });
}

// Runs as a coroutine from the click and decides what the user sees once save has returned: a
// toast and the way back, or a warning about missing rows.
QCoro::Task<> DatingInformationScreen::saveTapped()
{
    // The page can be closed while the save is under way. These pointers turn null in that case,
    // so they are tested after the await before any member is used.
    QPointer<DatingInformationScreen> self(this);
    QPointer<DatingInformationCubit> cubit = m_cubit;
    if (!cubit)
        co_return;
    const bool saved = co_await cubit->save();
    if (!self || !cubit)
        co_return;
    if (saved) {
        ToastUtil::showSuccess(savedToastText());
        // The page can be shown as a dialog or as a route. The dialog is tried first and receives
        // true as its result; if there is none to pop, the root router goes back, provided one
        // exists.
        if (!PageDialog::pop(this, QVariant(true))) {
            if (AppRouter *router = AppRouter::root())
                router->pop();
        }
        co_return;
    }
    // save gives the same false for several reasons, so the warnings in the state are what tells
    // that required rows are missing.
    if (!cubit->state().requiredFieldsWarning.isEmpty())
        ToastUtil::showWarning(missingToastText());
}

}  // namespace app
