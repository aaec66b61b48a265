#pragma once
// The feedback form: the text as typed and up to five screenshots, each uploaded the
// moment it is picked. It counts as sent only when the service accepted it (code 0);
// a refusal keeps the form.
#include "app/core/cubit/base_cubit.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace app {

class SuggestionRepository;
class UploadRepository;

namespace account {

struct ImageItem {
    QString localPath;  // each pick is a new file, so it names the item
    std::optional<QString> url;
    bool isUploading = true;

    // Keeps the path and ends the upload.
    ImageItem withUrl(QString address) const { return {localPath, std::move(address), false}; }
    bool operator==(const ImageItem &) const = default;
};

struct FeedbackState {
    QString description;
    QList<ImageItem> images;
    bool isLoading = false;
    bool operator==(const FeedbackState &) const = default;
};

class FeedbackCubit : public BaseCubit<FeedbackState> {
    Q_OBJECT
public:
    static constexpr int kMaxImages = 5;
    static constexpr int kMaxSubmitLength = 200;  // UTF-16 units
    static constexpr int kMaxFieldLength = 500;

    FeedbackCubit(std::shared_ptr<SuggestionRepository> suggestions, std::shared_ptr<UploadRepository> uploads,
                  QObject *parent = nullptr);

    void updateDescription(const QString &text);
    QCoro::Task<> addImage(QString path);
    void removeImage(int index);
    QCoro::Task<> submitFeedback();
    void reset();

private:
    std::shared_ptr<SuggestionRepository> m_suggestions;
    std::shared_ptr<UploadRepository> m_uploads;
};

// A new holder over the locator's repositories.
FeedbackCubit *makeFeedbackCubit();

}  // namespace account
}  // namespace app
