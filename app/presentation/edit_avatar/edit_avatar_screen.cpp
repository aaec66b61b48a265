/*
 * Builds the avatar editing page and keeps it in step with two state holders, one for the edited
 * avatar and one for the picture upload. User edits go straight to the editor holder; its change
 * signal comes back through render(), which writes into a field where the shown value differs and
 * then calls renderUpload(). Programmatic writes run with m_syncing set, so the fields that signal
 * on such writes do not report them as edits. The document, voice and picture pickers are
 * coroutines that copy what they need before waiting and check the holder again afterwards.
 * Messages appear on changes, found by comparing the new state with the m_last values from the
 * previous pass.
 */
#include "app/presentation/edit_avatar/edit_avatar_screen.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/utils/keyboard_util.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/data/repositories/code_table_repository.h"
#include "app/data/repositories/memory_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/resource_repository.h"
#include "app/data/repositories/upload_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/avatar_page/edit_avatar_page.h"
#include "app/presentation/avatar_page/role_permission_view.h"
#include "app/presentation/edit_avatar/edit_avatar_resource_view.h"
#include "app/presentation/edit_avatar/edit_avatar_widgets.h"
#include "app/presentation/frame/frame_button.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/group/group_widgets.h"
#include "app/presentation/voice/voice_selection_screen.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/snack_bar.h"
#include "app/ui/kit/flow_layout.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/tab_order.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/loading_dialog.h"
#include "app/ui/kit/navigation.h"
#include "app/core/services/toast/toast_util.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace app::edit_avatar {

using namespace app::ui;

namespace {

// These bounds serve both as the slider's range and as the clamp in render(), so a stored length
// outside them still has a place on the slider: 50 shows as 100 and 5000 as 4096.
constexpr int kLengthMin = 100;
constexpr int kLengthMax = 4096;
constexpr int kContentWidth = 720;
// Limit for a pill's text in pixels, without its side room. With the 32 px added in rebuildPills()
// the widest pill is 232 px.
constexpr int kPillTextWidth = 200;

// Goes through fromRgba because constructing a QColor directly from a QRgb ignores the alpha byte.
QColor screenRgba(QRgb value) { return QColor::fromRgba(value); }

// The type name becomes the style sheet selector, so it must be the Qt class of the field the
// sheet is set on. The colours go in through name(), which yields #rrggbb and drops alpha. The
// last arg() binds to the focus rule alone, which is why its colour is %1 again; that rule is more
// specific and wins while the field has focus.
QString editorFieldStyle(const char *type)
{
    return QString::fromLatin1(type)
        + QStringLiteral(" { background: white; border: 1px solid %1; border-radius: 8px; padding: 8px 10px; font-size: 14px;"
                         " color: %2; }")
              .arg(screenRgba(palette::editorField).name(), screenRgba(palette::editorInk).name())
        + QString::fromLatin1(type) + QStringLiteral(":focus { border: 1px solid %1; }").arg(screenRgba(palette::primary).name());
}

// Returns the field without a parent; the card's layout takes ownership when the field is added to
// it.
QLineEdit *lineField(const QString &hint, const QString &name)
{
    auto *field = new QLineEdit;
    field->setPlaceholderText(hint);
    field->setAccessibleName(name);
    field->setStyleSheet(editorFieldStyle("QLineEdit"));
    field->setMinimumHeight(40);
    return field;
}

QPlainTextEdit *linesField(const QString &hint, const QString &name, int lines)
{
    auto *field = new QPlainTextEdit;
    field->setPlaceholderText(hint);
    field->setAccessibleName(name);
    field->setStyleSheet(editorFieldStyle("QPlainTextEdit"));
    // Without this, Tab would insert a tab character and keyboard users could not leave the field
    // with it.
    field->setTabChangesFocus(true);
    // The pixel size repeats the sheet's 14 px so that the metrics below measure the text as it is
    // drawn; change both together.
    QFont f = field->font();
    f.setPixelSize(14);
    field->setFont(f);
    // The height is fixed and longer text scrolls inside. The 24 px cover the sheet's vertical
    // padding and borders (8 + 8 + 1 + 1 = 18) with 6 to spare. With a line spacing of 17, three
    // lines give 17 * 3 + 24 = 75.
    field->setFixedHeight(QFontMetrics(f).lineSpacing() * lines + 24);
    useThinScrollBars(field);
    return field;
}

QLabel *cardLabel(const QString &text) { return frameLabel(text, 15, 500, palette::editorInk); }

// Used both when a pill is created and when it is restyled in place, so the two paths in
// rebuildPills() cannot drift apart.
FrameButton::Look pillLookOf(bool selected)
{
    return {.fill = screenRgba(selected ? palette::primary : palette::editorPill),
            .text = screenRgba(selected ? palette::white : palette::editorInk),
            .radius = 16,
            .fontSize = 14,
            .weight = selected ? 500 : 400};
}

// Changes the colours alone; whether the button can be used is set separately in render() from the
// same condition.
FrameButton::Look saveLookOf(bool enabled)
{
    return {.fill = screenRgba(enabled ? palette::primary : palette::editorIdle),
            .text = screenRgba(palette::white),
            .radius = 16,
            .fontSize = 14,
            .weight = 500};
}

// The page behind the cards: a press on it ends text entry.
class EditorBackdrop : public QWidget {
protected:
    // Runs for presses that the controls above left unhandled. Focus is dropped only if it lies
    // inside this backdrop and the press was not on the focused widget itself, so the cursor can
    // still be placed in a field and focus elsewhere in the application is left alone.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (QWidget *focused = QApplication::focusWidget();
            focused && isAncestorOf(focused) && !KeyboardUtil::pressFellOn(focused, event))
            focused->clearFocus();
        QWidget::mousePressEvent(event);
    }
};

// A line of the picture-source dialog: glyph and text.
class SourceRow : public QAbstractButton {
public:
    SourceRow(EditorGlyph glyph, const QString &text, QWidget *parent = nullptr) : QAbstractButton(parent), m_glyph(glyph)
    {
        setText(text);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(48);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown() || underMouse())
            p.fillRect(rect(), screenRgba(palette::editorPage));
        // The glyph spans x 20 to 40 and the text starts at 56, a 16 px gap. The text box is 72
        // narrower than the row, which leaves the same 16 px at the right.
        paintEditorGlyph(p, QRectF(20, 14, 20, 20), m_glyph, screenRgba(palette::editorLabel));
        QFont f = font();
        f.setPixelSize(15);
        p.setFont(f);
        p.setPen(screenRgba(palette::editorInk));
        p.drawText(QRectF(56, 0, width() - 72, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (showsFocusRing(this))
            paintFocusRing(p, QRectF(rect()).adjusted(4, 2, -4, -2), 6);
    }
    // The paint code reads underMouse(), so entering and leaving must ask for a repaint or the
    // hover fill would lag behind the pointer.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Returns after the click so that the base class does not handle the same key press a
        // second time.
        if (isActivationKey(event)) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    EditorGlyph m_glyph;
};

// Both parameters are taken by value: they are kept in the coroutine's frame and stay valid while
// the upload is awaited. A holder that is already gone ends it without doing anything.
QCoro::Task<> pickThrough(QPointer<AvatarUploadCubit> upload, PictureSource source)
{
    if (upload)
        co_await upload->pickImage(source);
}

}  // namespace

// Builds the sheet without a parent for the page dialog to show. A source row closes it with its
// PictureSource as an int, which choosePicture() casts back; the cancel button closes it without a
// value.
QWidget *pictureSourceSheet()
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("pictureSourceSheet"));
    // A plain QWidget paints no background by itself; with auto fill it uses the palette's Window
    // colour, set to white just below.
    sheet->setAutoFillBackground(true);
    QPalette pal = sheet->palette();
    pal.setColor(QPalette::Window, Qt::white);
    sheet->setPalette(pal);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(0);
    QLabel *title = frameLabel(QStringLiteral("选择图片"), 17, 600, palette::editorInk);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(8);
    auto *gallery = new SourceRow(EditorGlyph::photo, QStringLiteral("从相册选择"));
    auto *camera = new SourceRow(EditorGlyph::camera, QStringLiteral("拍照"));
    QObject::connect(gallery, &QAbstractButton::clicked, sheet, [sheet] { PageDialog::pop(sheet, int(PictureSource::gallery)); });
    QObject::connect(camera, &QAbstractButton::clicked, sheet, [sheet] { PageDialog::pop(sheet, int(PictureSource::camera)); });
    column->addWidget(gallery);
    column->addWidget(camera);
    column->addSpacing(8);
    auto *cancel = new FrameButton(QStringLiteral("取消"), {.fill = screenRgba(palette::editorPill),
                                                           .text = screenRgba(palette::editorLabel),
                                                           .radius = 8,
                                                           .fontSize = 15});
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setFixedHeight(40);
    QObject::connect(cancel, &QAbstractButton::clicked, sheet, [sheet] { PageDialog::pop(sheet); });
    auto *cancelRow = new QHBoxLayout;
    cancelRow->setContentsMargins(16, 0, 16, 0);
    cancelRow->addWidget(cancel);
    column->addLayout(cancelRow);
    return sheet;
}

// Both holders may be null, so the handlers test them before use. The page does not take
// ownership: in the route below the scope owns them. Order matters here: all widgets must exist
// before render() runs, since it writes to them unconditionally, and the m_last values must be set
// before that first pass.
EditAvatarScreen::EditAvatarScreen(QString avatarCode, EditAvatarCubit *editor, AvatarUploadCubit *upload, QWidget *parent)
    : QWidget(parent), m_editor(editor), m_upload(upload)
{
    setObjectName(QStringLiteral("EditAvatarScreen"));
    fillBackground(this, palette::editorPage);

    // Starts in the idle look; the render() call at the end of the constructor decides whether
    // saving is possible.
    auto *save = new FrameButton(QStringLiteral("保存"), saveLookOf(false));
    save->setObjectName(QStringLiteral("saveButton"));
    save->setFixedSize(64, 32);
    save->setAccessibleName(QStringLiteral("保存"));
    m_save = save;
    connect(save, &QAbstractButton::clicked, this, [this] { this->save(); });
    auto *bar = new CustomNavigationBar({.title = QStringLiteral("dive"),
                                         .rightView = save,
                                         .backgroundColor = Qt::white,
                                         .titleColor = screenRgba(palette::editorInk)});

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("editorContent"));
    content->setMaximumWidth(kContentWidth);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 32);
    column->setSpacing(12);

    // Picture
    {
        auto *card = new EditorCard;
        m_picture = new PictureButton;
        card->column()->addWidget(m_picture, 0, Qt::AlignHCenter);
        m_uploadSuccess = frameLabel(QStringLiteral("上传成功"), 13, 500, palette::editorVoice);
        m_uploadSuccess->setAlignment(Qt::AlignCenter);
        card->column()->addWidget(m_uploadSuccess);
        m_uploadError = frameLabel(QString(), 12, 400, palette::editorFailure, true);
        m_uploadError->setAlignment(Qt::AlignCenter);
        card->column()->addWidget(m_uploadError);
        connect(m_picture, &QAbstractButton::clicked, this, [this] { choosePicture(); });
        column->addWidget(card);
    }
    auto fieldCard = [&](QWidget *head, QWidget *field) {
        auto *card = new EditorCard;
        card->column()->addWidget(head);
        card->column()->addWidget(field);
        column->addWidget(card);
        return card;
    };
    m_name = lineField(QStringLiteral("输入数字分身分身名称（必填）"), QStringLiteral("分身名称"));
    fieldCard(requiredLabel(QStringLiteral("分身名称"), &m_nameStar), m_name);
    // textEdited fires for typing but not for setText(), so the single-line fields need no
    // m_syncing test, unlike the multi-line ones below.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (m_editor)
            m_editor->updateName(t);
    });
    m_description = linesField(QStringLiteral("请输入分身描述"), QStringLiteral("分身描述"), 3);
    fieldCard(requiredLabel(QStringLiteral("分身描述"), &m_descriptionStar), m_description);
    // render() hides a star once its field holds more than blanks. Keeping the hidden star's space
    // stops the heading from shifting while the user types.
    for (QLabel *star : {m_nameStar, m_descriptionStar}) {
        QSizePolicy policy = star->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        star->setSizePolicy(policy);
    }

    // Gender
    {
        auto *card = new EditorCard;
        card->column()->addWidget(cardLabel(QStringLiteral("性别")));
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        const QString texts[] = {QStringLiteral("男生"), QStringLiteral("女生"), QStringLiteral("不愿透露")};
        for (int i = 0; i < 3; ++i) {
            auto *option = new GenderOption(texts[i]);
            // The option's index is also its stored value: "0", "1" or "2" in the order of the
            // texts above. render() compares against the same numbers, so reordering the texts
            // would change what saved values mean.
            const QString value = QString::number(i);
            connect(option, &QAbstractButton::clicked, this, [this, value] {
                if (m_editor)
                    m_editor->updateGender(value);
            });
            row->addWidget(option, 1);
            m_genders.append(option);
        }
        card->column()->addLayout(row);
        column->addWidget(card);
    }

    // Categories
    {
        auto *card = new EditorCard;
        card->column()->addWidget(cardLabel(QStringLiteral("分身领域")));
        m_pillBox = new QWidget;
        // The layout is empty for now; rebuildPills() fills it once the state brings the entries.
        new FlowLayout(m_pillBox);
        card->column()->addWidget(m_pillBox);
        column->addWidget(card);
    }

    m_title = lineField(QStringLiteral("请输入分身头衔"), QStringLiteral("头衔"));
    fieldCard(cardLabel(QStringLiteral("头衔")), m_title);
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (m_editor)
            m_editor->updateTitle(t);
    });
    m_purpose = linesField(QStringLiteral("请输入分身的目的与指令"), QStringLiteral("分身目的与指令"), 3);
    fieldCard(cardLabel(QStringLiteral("分身目的与指令")), m_purpose);
    m_style = linesField(QStringLiteral("请输入风格描述"), QStringLiteral("风格描述"), 3);
    fieldCard(cardLabel(QStringLiteral("风格描述")), m_style);
    m_greeting = linesField(QStringLiteral("你好，我可以帮助你。"), QStringLiteral("招呼语"), 2);
    fieldCard(cardLabel(QStringLiteral("招呼语")), m_greeting);
    // Pairs each multi-line field with the holder method that receives its text. The table is
    // local to the constructor, so the loop copies both pointers into the lambda instead of
    // referring to the entry.
    const struct {
        QPlainTextEdit *field;
        void (EditAvatarCubit::*update)(const QString &);
    } multiLine[] = {{m_description, &EditAvatarCubit::updateDescription},
                     {m_purpose, &EditAvatarCubit::updatePurpose},
                     {m_style, &EditAvatarCubit::updateStyleDescription},
                     {m_greeting, &EditAvatarCubit::updateGreeting}};
    for (const auto &entry : multiLine) {
        QPlainTextEdit *field = entry.field;
        auto update = entry.update;
        connect(field, &QPlainTextEdit::textChanged, this, [this, field, update] {
            // textChanged also fires for setPlainText(), so without the m_syncing test each text
            // written by render() would be reported to the holder as a user edit.
            if (!m_syncing && m_editor)
                (m_editor->*update)(field->toPlainText());
        });
    }

    // Reply length
    {
        auto *card = new EditorCard;
        auto *head = new QHBoxLayout;
        head->addWidget(cardLabel(QStringLiteral("回复长度")));
        head->addStretch(1);
        m_lengthValue = frameLabel(QString(), 14, 500, palette::primary);
        m_lengthValue->setObjectName(QStringLiteral("lengthValue"));
        head->addWidget(m_lengthValue);
        card->column()->addLayout(head);
        m_slider = new QSlider(Qt::Horizontal);
        m_slider->setObjectName(QStringLiteral("lengthSlider"));
        m_slider->setAccessibleName(QStringLiteral("回复长度"));
        // Set before valueChanged is connected: a new slider stands at 0, and this range moves it
        // to 100. With the connection already in place, that jump would reach the holder as a
        // chosen length.
        m_slider->setRange(kLengthMin, kLengthMax);
        m_slider->setSingleStep(1);
        m_slider->setPageStep(100);
        m_slider->setCursor(Qt::PointingHandCursor);
        // The handle is 14 px plus two 2 px borders, 18 across, so a radius of 9 makes it round.
        // The margins of -7 let it stand out of the 4 px groove: 4 + 7 + 7 = 18.
        m_slider->setStyleSheet(QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }"
                                               "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
                                               "QSlider::handle:horizontal { background: white; border: 2px solid %2;"
                                               " width: 14px; height: 14px; margin: -7px 0; border-radius: 9px; }"
                                               "QSlider::handle:horizontal:focus { border: 3px solid %2; }")
                                    .arg(screenRgba(palette::editorField).name(), screenRgba(palette::primary).name()));
        m_slider->setMinimumHeight(28);
        addFocusRingLayer(m_slider, 8);
        card->column()->addWidget(m_slider);
        auto *ends = new QHBoxLayout;
        ends->addWidget(frameLabel(QString::number(kLengthMin), 12, 400, palette::editorHint));
        ends->addStretch(1);
        ends->addWidget(frameLabel(QString::number(kLengthMax), 12, 400, palette::editorHint));
        card->column()->addLayout(ends);
        // Dragging and keys write to the holder; the value set by render() is held back by
        // m_syncing. This keeps a clamped display value from overwriting the stored one.
        connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
            if (!m_syncing && m_editor)
                m_editor->updateResponseLength(value);
        });
        column->addWidget(card);
    }

    // Documents, voice, permission
    auto rowCard = [&](const QString &label) {
        auto *card = new EditorCard;
        card->column()->setContentsMargins(16, 6, 16, 6);
        auto *row = new EditorRow(label);
        card->column()->addWidget(row);
        column->addWidget(card);
        return row;
    };
    m_documents = rowCard(QStringLiteral("选择资源"));
    m_documents->setObjectName(QStringLiteral("documentsRow"));
    connect(m_documents, &QAbstractButton::clicked, this, [this] { chooseDocuments(); });
    m_voice = rowCard(QStringLiteral("分身音色"));
    m_voice->setObjectName(QStringLiteral("voiceRow"));
    connect(m_voice, &QAbstractButton::clicked, this, [this] { chooseVoice(); });
    m_permission = rowCard(QStringLiteral("使用权限"));
    m_permission->setObjectName(QStringLiteral("permissionRow"));
    connect(m_permission, &QAbstractButton::clicked, this, [this] { choosePermission(); });
    // Takes up spare height below the last card, so that a tall window does not pull the cards
    // apart.
    column->addStretch(1);

    auto *centred = new EditorBackdrop;
    centred->setObjectName(QStringLiteral("editorColumn"));
    auto *middle = new QHBoxLayout(centred);
    middle->setContentsMargins(0, 0, 0, 0);
    // The side stretches have factor 0, so the content gets the width first, up to its maximum of
    // 720. What is left is shared by the sides: a 1000 px viewport leaves 140 at each.
    middle->addStretch(0);
    middle->addWidget(content, 1);
    middle->addStretch(0);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("editorScroll"));
    // The controls inside take the keyboard; the area follows the focused one.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    // The backdrop follows the viewport's width, which the centring above depends on; otherwise it
    // would stay at its size hint.
    scroll->setWidgetResizable(true);
    useThinScrollBars(scroll);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(centred);
    // Must come after setWidget(), which turns auto fill on for the widget it receives. Left on,
    // the backdrop would cover the page colour set on the screen.
    centred->setAutoFillBackground(false);
    scrollFollowsFocus(scroll);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(bar);
    outer->addWidget(scroll, 1);

    // Tab follows the screen: back, save, then the cards from the top.
    if (QWidget *back = bar->backButton()) {
        // Done after the outer layout has adopted the bar and the scroll area, because
        // setTabOrder() needs both widgets in the same window.
        setTabOrder(back, m_save);
        setTabOrder(m_save, m_picture);
    }

    if (m_editor)
        connect(m_editor, &StateHolder::changed, this, &EditAvatarScreen::render);
    if (m_upload)
        connect(m_upload, &StateHolder::changed, this, &EditAvatarScreen::renderUpload);
    // Taking over the current value means an upload already running when the page opens is still
    // noticed when it ends, while one that ended earlier is not announced again.
    if (m_upload)
        m_lastUploading = m_upload->state().isUploading;
    // An error or saved flag already in the holder counts as seen, so opening the page over such a
    // state shows no old message.
    if (m_editor) {
        m_lastError = m_editor->state().error;
        m_lastSaved = m_editor->state().isSaved;
    }
    // Called directly because the holder may not change for a while after the page opens; it shows
    // the starting state in the meantime.
    render();
    // After the first frame, and only for an avatar.
    if (!avatarCode.isEmpty()) {
        // Two guards are at work: the timer's context object cancels the call if the page is
        // destroyed first, and the QPointer covers a holder that is destroyed first.
        QPointer<EditAvatarCubit> holder = m_editor;
        QTimer::singleShot(0, this, [holder, avatarCode] {
            if (holder)
                holder->loadInitialData(avatarCode);
        });
    }
}

// Can run any number of times for the same state without visible effect: fields are compared
// before they are written, pills are compared with what was last shown, and messages depend on a
// change since the previous pass.
void EditAvatarScreen::render()
{
    if (!m_editor)
        return;
    const EditAvatarState &s = m_editor->state();
    // Must stay set until the slider has been written. setPlainText() and setValue() emit their
    // signals before they return, so clearing the flag earlier would send those writes back to the
    // holder.
    m_syncing = true;
    // Writing only on a difference matters beyond speed: setPlainText() resets the cursor and the
    // undo history. When the user's own typing comes back through the state, the texts match and
    // the field is left untouched.
    auto follow = [](auto *field, const QString &text, auto read, auto write) {
        if ((field->*read)() != text)
            (field->*write)(text);
    };
    for (auto [field, text] : {std::pair{m_name, s.name}, std::pair{m_title, s.title}}) {
        if (field->text() != text) {
            field->setText(text);
            // A loaded text shows from its start; typed text keeps its cursor.
            if (!field->hasFocus())
                field->setCursorPosition(0);
        }
    }
    follow(m_description, s.description, &QPlainTextEdit::toPlainText, &QPlainTextEdit::setPlainText);
    follow(m_purpose, s.purpose, &QPlainTextEdit::toPlainText, &QPlainTextEdit::setPlainText);
    follow(m_style, s.styleDescription, &QPlainTextEdit::toPlainText, &QPlainTextEdit::setPlainText);
    follow(m_greeting, s.greeting, &QPlainTextEdit::toPlainText, &QPlainTextEdit::setPlainText);
    // Clamps for display only. A stored 0 shows as 100, and the holder keeps 0 until the user
    // moves the slider.
    const int shownLength = std::clamp(s.responseLength, kLengthMin, kLengthMax);
    if (m_slider->value() != shownLength)
        m_slider->setValue(shownLength);
    m_syncing = false;
    m_lengthValue->setText(QString::number(shownLength) + QStringLiteral(" 字符"));

    m_nameStar->setVisible(s.name.trimmed().isEmpty());
    m_descriptionStar->setVisible(s.description.trimmed().isEmpty());
    // An empty gender is displayed as the first option without being written to the state. Setting
    // the check does not emit clicked, so it does not call updateGender().
    const QString gender = s.gender.isEmpty() ? QStringLiteral("0") : s.gender;
    for (int i = 0; i < m_genders.size(); ++i)
        m_genders[i]->setChecked(gender == QString::number(i));
    rebuildPills();

    if (s.boundDocumentIds.isEmpty())
        m_documents->setValue(QStringLiteral("未配置"), screenRgba(palette::editorHint));
    else
        m_documents->setValue(QStringLiteral("已配置(") + QString::number(s.boundDocumentIds.size()) + QStringLiteral(")"),
                              screenRgba(palette::editorLabel));
    m_voice->setRequired(!s.boundVoice);
    if (s.boundVoice) {
        // A bound voice whose name is missing or empty still counts as configured; it gets a
        // substitute text, and the required mark stays off.
        const QString name = s.boundVoice->voiceName.value_or(QString());
        m_voice->setValue(name.isEmpty() ? QStringLiteral("未命名") : name, screenRgba(palette::editorVoice));
    } else {
        m_voice->setValue(QStringLiteral("未配置"), screenRgba(palette::editorHint));
    }
    m_permission->setValue(permissionRowText(s.permission), screenRgba(palette::editorLabel));

    const bool canSave = s.hasChanges && !s.isLoading;
    // The cast holds because the constructor stores a FrameButton in m_save.
    static_cast<FrameButton *>(m_save)->setLook(saveLookOf(canSave));
    // The save it started keeps the keyboard on it, for a retry and after its cards.
    ui::setAvailable(m_save, canSave);

    // Each new error once; a state that keeps it says nothing more.
    if (s.error && s.error != m_lastError && !s.isLoading)
        showSnack(ui::redSnack(*s.error, std::chrono::seconds(3)));
    // Recorded on each pass, including when there is no error. If an error clears and the same
    // text returns later, it therefore counts as new and is shown again.
    m_lastError = s.error;
    // Reacts to the step from unsaved to saved, so other state changes while isSaved stays true do
    // not repeat the message.
    if (s.isSaved && !m_lastSaved) {
        showSnack(ui::greenSnack(QStringLiteral("✓ 分身信息保存成功！"), std::chrono::seconds(2)));
        QPointer<EditAvatarCubit> holder = m_editor;
        // The flag is cleared later because this pass is still reading the state by reference, and
        // save() tests isSaved after its wait to show success in the dialog.
        QTimer::singleShot(100, this, [holder] {
            if (holder)
                holder->clearSaveStatus();
        });
    }
    m_lastSaved = s.isSaved;
    // The picture falls back to the editor's avatarUrl, so an editor change, such as loaded data,
    // has to refresh it too.
    renderUpload();
}

// Runs on upload changes and at the end of render(). It needs both holders, since the picture
// combines their states.
void EditAvatarScreen::renderUpload()
{
    if (!m_upload || !m_editor)
        return;
    const AvatarUploadState &u = m_upload->state();
    const QString uploaded = u.uploadedImageUrl.value_or(QString());
    // A freshly uploaded picture takes precedence over the avatar's stored one; the stored address
    // is used while the upload has none.
    m_picture->setLook({.url = uploaded.isEmpty() ? m_editor->state().avatarUrl : uploaded,
                        .uploading = u.isUploading,
                        .progress = u.uploadProgress,
                        .uploaded = u.isUploaded() && !u.isUploading});
    m_picture->setCursor(u.isUploading ? Qt::ArrowCursor : Qt::PointingHandCursor);
    m_uploadSuccess->setVisible(u.isUploaded() && !u.isUploading);
    m_uploadError->setVisible(u.error.has_value());
    m_uploadError->setText(u.error.value_or(QString()));
    const bool finished = m_lastUploading && !u.isUploading;
    // Updated before the holder is called below. syncUploadedAvatarUrl() may signal a change that
    // leads back here through render(); with the old value still in place, the same upload would
    // be seen as finishing twice.
    m_lastUploading = u.isUploading;
    // Success needs all of it: the upload was running, has stopped, left no error and produced a
    // result. A failed upload appears in the error label and leaves the editor's address
    // unchanged.
    if (finished && !u.error && u.isUploaded()) {
        m_editor->syncUploadedAvatarUrl(uploaded);
        showSnack(ui::greenSnack(QStringLiteral("头像上传成功！"), std::chrono::seconds(2)));
    }
}

// Does nothing if entries and selection are as last shown, restyles the pills if only the
// selection changed, and rebuilds them if the entries changed. Callers must make sure m_editor is
// set, as render() does.
void EditAvatarScreen::rebuildPills()
{
    const EditAvatarState &s = m_editor->state();
    // m_pillsShown tells the first pass from later ones. With no entries yet, the empty lists
    // would compare equal, and the box would not reach the line that hides it.
    if (m_pillsShown && m_shownDomains == s.availableDomains && m_shownSelection == s.domains)
        return;
    const bool sameEntries = m_pillsShown && m_shownDomains == s.availableDomains;
    m_pillsShown = true;
    m_shownDomains = s.availableDomains;
    m_shownSelection = s.domains;
    if (sameEntries) {
        // Only the selection changed: the pills keep their places and the focus.
        for (int i = 0; i < m_pills.size(); ++i) {
            // Pill i belongs to entry i, because the rebuild below adds one pill per entry in
            // order. An entry without a value is looked up as the empty string, the same as in the
            // rebuild.
            const bool on = s.domains.contains(s.availableDomains.at(i).value.value_or(QString()));
            static_cast<FrameButton *>(m_pills.at(i))->setLook(pillLookOf(on));
            m_pills.at(i)->setChecked(on);
        }
        return;
    }
    // Destroying a pill also removes its item from the box's layout, so the layout needs no
    // clearing of its own.
    qDeleteAll(m_pills);
    m_pills.clear();
    for (const CodeTableRespVO &entry : s.availableDomains) {
        const QString value = entry.value.value_or(QString());
        const bool on = s.domains.contains(value);
        const QString name = entry.name.value_or(QString());
        auto *pill = new FrameButton(name, pillLookOf(on), m_pillBox);
        pill->setCheckable(true);
        pill->setChecked(on);
        pill->setFixedHeight(32);
        // Set to the full name, since the visible text may be cut below and a screen reader should
        // still read all of it.
        pill->setAccessibleName(name);
        // A long name is cut, and shown whole in the tooltip.
        QFont f = pill->font();
        // Has to match the font size in pillLookOf(), or the cut and the width would be computed
        // for text of another size.
        f.setPixelSize(14);
        const QFontMetrics metrics(f);
        const QString shown = metrics.elidedText(name, Qt::ElideRight, kPillTextWidth);
        if (shown != name) {
            pill->setText(shown);
            pill->setToolTip(name);
        }
        // Room for the text plus 32 px, and at least 56 so that short names stay easy to hit: a
        // text of 10 px gives 56 (not 42), one of 60 gives 92.
        pill->setFixedWidth(std::max(56, metrics.horizontalAdvance(shown) + 32));
        connect(pill, &QAbstractButton::clicked, this, [this, value] {
            if (m_editor)
                m_editor->toggleDomain(value);
        });
        m_pillBox->layout()->addWidget(pill);
        // Made after the cards below it: Tab reaches it where it shows, after the gender.
        setTabOrder(m_pills.isEmpty() ? static_cast<QWidget *>(m_genders.last()) : m_pills.last(), pill);
        m_pills.append(pill);
    }
    // Hides the box when there are no entries, so it takes no space under its heading.
    m_pillBox->setVisible(!m_pills.isEmpty());
    m_pillBox->updateGeometry();
}

void EditAvatarScreen::showSnack(ui::SnackBarOptions options)
{
    // The text is copied before the options are moved from in the next line; the order cannot be
    // swapped.
    m_snackHistory << options.text;
    ui::SnackBar::showIn(this, std::move(options));
}

// Tests the state itself and does not rely on the button, because the dialog's retry also calls
// it. Without changes, or during a load, it returns before any dialog is opened.
void EditAvatarScreen::save()
{
    if (!m_editor || !m_editor->state().hasChanges || m_editor->state().isLoading)
        return;
    // The kit's three states carry this save's texts.
    auto *progress = new LoadingDialogStateValue(LoadingDialogState::loading(), this);
    // Shared by the close callback and the coroutine below, since either may finish first. It
    // tells the coroutine that the dialog is closed and its value is due for deletion.
    auto closed = std::make_shared<bool>(false);
    QPointer<EditAvatarScreen> self(this);
    LoadingDialog::showRestartableProgress(
        this, [closed, progress] { *closed = true; progress->deleteLater(); },
        [self] {
            // Restarts from the event loop, so the dialog's callback has returned before save()
            // opens another one. The timer is bound to the page and is dropped if the page is
            // destroyed.
            if (self)
                QTimer::singleShot(0, self, [self] { self->save(); });
        },
        progress);
    // Everything is passed as an argument, not captured. The lambda object is destroyed at the end
    // of this statement, and captures would go with it, while parameters are copied into the
    // coroutine's frame and survive the wait.
    [](QPointer<EditAvatarCubit> editor, QPointer<LoadingDialogStateValue> value, std::shared_ptr<bool> wasClosed) -> QCoro::Task<> {
        if (!editor)
            co_return;
        co_await editor->saveAvatar();
        // After the wait the dialog may have been closed or the holder destroyed, so neither is
        // touched until this is checked. Closing the dialog does not stop the save; it only drops
        // the report.
        if (*wasClosed || !editor || !value)
            co_return;
        const EditAvatarState &s = editor->state();
        if (s.error)
            value->setValue(LoadingDialogState::error(*s.error));
        else if (s.isSaved)
            value->setValue(LoadingDialogState::success());
    }(m_editor, progress, closed);
}

// Nothing after the first wait uses the page itself, only the local pointer to the holder, so the
// page may be closed while the dialog is open.
QCoro::Task<> EditAvatarScreen::choosePicture()
{
    if (!m_upload || m_upload->state().isUploading)
        co_return;
    QPointer<AvatarUploadCubit> upload = m_upload;
    const std::optional<QVariant> answer = co_await PlatformUtils::showPage(pictureSourceSheet(), 320, 200);
    // The uploading test is repeated because an upload may have started while the dialog was open.
    if (!answer || !upload || upload->state().isUploading)
        co_return;
    co_await pickThrough(upload, PictureSource(answer->toInt()));
}

// An absent answer means the picker was left by back and the binding stays as it is. An empty list
// is a real answer and is passed on, which unbinds all documents.
QCoro::Task<> EditAvatarScreen::chooseDocuments()
{
    if (!m_editor)
        co_return;
    QPointer<EditAvatarCubit> editor = m_editor;
    const QStringList current = m_editor->state().boundDocumentIds;
    const std::optional<QStringList> chosen = co_await pickDocuments(current);
    if (chosen && editor)
        editor->updateBoundDocumentIds(*chosen);
}

// The current voice is copied into the coroutine before the wait, so later state changes cannot
// affect what the picker was given. Leaving without a choice keeps the bound voice.
QCoro::Task<> EditAvatarScreen::chooseVoice()
{
    if (!m_editor)
        co_return;
    QPointer<EditAvatarCubit> editor = m_editor;
    const std::optional<AvatarBoundVoiceVO> initial = m_editor->state().boundVoice;
    const std::optional<AvatarBoundVoiceVO> chosen = co_await voice::pickVoice(initial);
    if (chosen && editor)
        editor->updateBoundVoice(*chosen);
}

// Unlike the other pickers, the choice arrives through a callback and not as the awaited result.
// The callback holds a guarded pointer to the holder and no reference to the page.
QCoro::Task<> EditAvatarScreen::choosePermission()
{
    if (!m_editor)
        co_return;
    QPointer<EditAvatarCubit> editor = m_editor;
    const RolePermission current = m_editor->state().permission;
    co_await RolePermissionView::show(current, [editor](RolePermission chosen) {
        if (editor)
            editor->updatePermission(chosen);
    });
}

// Hands the caller a builder that makes a new pair of holders for each page it builds. They are
// given to the route's scope and must outlive their use by the page, which holds no ownership. An
// empty avatarCode leads to an editor without an initial load.
void addEditAvatarRoute(const std::function<void(const QString &, AppRouter::Builder)> &replace)
{
    replace(QStringLiteral("/edit_avatar"), [](const RouteState &state, RouteScope &scope) -> QWidget * {
        ServiceLocator &locator = serviceLocator();
        auto *editor = scope.own(new EditAvatarCubit(
            locator.makeOr<PersonalityUserAvatarRepository, PersonalityUserAvatarRepositoryImpl>(),
            locator.makeOr<CodeTableRepository, CodeTableRepositoryImpl>(),
            locator.makeOr<ResourceRepository, ResourceRepositoryImpl>(), locator.makeOr<MemoryRepository, MemoryRepositoryImpl>()));
        auto *upload = scope.own(new AvatarUploadCubit(locator.makeOr<UploadRepository, UploadRepositoryImpl>()));
        return new EditAvatarScreen(state.value(QStringLiteral("avatarCode")), editor, upload);
    });
}

}  // namespace app::edit_avatar
