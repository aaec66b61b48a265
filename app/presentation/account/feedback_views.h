#pragma once
// The feedback form in its two layouts: the phone screen at "/feedback" and the desktop
// settings dialog's page. Each owns its FeedbackCubit.
#include "app/presentation/account/feedback_cubit.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace app::account {

class AccountButton;
class TapRow;
class ThumbFlow;

class FeedbackView : public QWidget {
    Q_OBJECT
public:
    enum class Layout { phone, desktop };

    ~FeedbackView() override;

    FeedbackCubit *cubit() const { return m_cubit; }
    Layout layoutKind() const { return m_layout; }
    QPlainTextEdit *descriptionField() const { return m_field; }
    QString counterText() const;
    AccountButton *submitButton() const { return m_submit; }
    // The add tile, null while the form holds five images.
    TapRow *addTile() const { return m_add; }
    // The thumbnails' remove buttons, null for one still uploading.
    QList<TapRow *> removeButtons() const { return m_removes; }
    int thumbnailCount() const { return int(m_removes.size()); }
    // Shows the picker and adds what it gives.
    void pickImage();

protected:
    FeedbackView(Layout layout, FeedbackCubit *cubit, QWidget *parent);

private:
    QWidget *buildForm();
    void render();
    void rebuildThumbnails(const QList<ImageItem> &images);
    void onTextEdited();
    void reportPickFailure(std::exception_ptr error);

    Layout m_layout;
    QPointer<FeedbackCubit> m_cubit;
    QPlainTextEdit *m_field = nullptr;
    QLabel *m_counter = nullptr;
    ThumbFlow *m_thumbs = nullptr;
    TapRow *m_add = nullptr;
    QList<TapRow *> m_removes;
    QList<ImageItem> m_shownImages;
    bool m_thumbsBuilt = false;
    AccountButton *m_submit = nullptr;
};

class FeedbackScreen : public FeedbackView {
    Q_OBJECT
public:
    // Takes `cubit` over (a new one from the locator's repositories when null).
    explicit FeedbackScreen(FeedbackCubit *cubit = nullptr, QWidget *parent = nullptr);
};

class FeedbackPage : public FeedbackView {
    Q_OBJECT
public:
    explicit FeedbackPage(FeedbackCubit *cubit = nullptr, QWidget *parent = nullptr);
};

}  // namespace app::account
