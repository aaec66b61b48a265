#pragma once
// Painted pieces of the full avatar editor and its document picker: the small glyphs,
// the picture button, the gender option, the tappable row, the card and the snack bar.
#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QTimer;
class QVBoxLayout;

namespace app::ui {
class CustomAvatarImage;
}

namespace app::edit_avatar {

enum class EditorGlyph { plus, hourglass, check, camera, photo, chevron, folderFilled, folderOutline, folderOpen };
void paintEditorGlyph(QPainter &p, const QRectF &box, EditorGlyph glyph, const QColor &colour);

// A glyph at a fixed size, for state views.
class GlyphView : public QWidget {
    Q_OBJECT
public:
    explicit GlyphView(int size, QWidget *parent = nullptr);
    void setGlyph(EditorGlyph glyph, QColor colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    EditorGlyph m_glyph = EditorGlyph::folderOpen;
    QColor m_colour;
};

// A white rounded card with a column for its content.
class EditorCard : public QWidget {
    Q_OBJECT
public:
    explicit EditorCard(QWidget *parent = nullptr);
    QVBoxLayout *column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column;
};

// The 128 px round picture: the image or a glyph over its text, the border, the progress
// ring while uploading and the green check once uploaded.
class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QString url{};
        bool uploading = false;
        double progress = 0;
        bool uploaded = false;
        bool operator==(const Look &) const = default;
    };
    static constexpr int kSize = 128;

    explicit PictureButton(QWidget *parent = nullptr);
    void setLook(const Look &look);
    const Look &look() const { return m_look; }
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    Look m_look;
    ui::CustomAvatarImage *m_image = nullptr;
    QWidget *m_overlay = nullptr;
};

// One of the three gender choices: a ring (a filled check circle when chosen) and its text.
class GenderOption : public QAbstractButton {
    Q_OBJECT
public:
    GenderOption(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// A full-width row: the label (with the red star when asked), the value at the right in
// its colour, and the arrow.
class EditorRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit EditorRow(const QString &label, QWidget *parent = nullptr);
    void setValue(const QString &value, QColor colour);
    void setRequired(bool missing);
    QString value() const { return m_value; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_label;
    QString m_value;
    QColor m_colour;
    bool m_missing = false;
};

// A label with the red " *" that shows only while the field is empty.
QWidget *requiredLabel(const QString &text, QLabel **star);

}  // namespace app::edit_avatar
