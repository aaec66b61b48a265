#pragma once
// Downloads one document (an invoice file) into the user's Downloads folder and words
// the outcome as a message its caller shows as it is.
//
// The name comes from the link when its last segment has a "." in it, else from the
// title ("<cleaned title>.pdf"); either way it is reduced to a plain base name and a
// file that is already there is kept ("name (1).pdf" then). Only a 2xx answer counts.

#include "app/core/services/download/plain_http.h"

#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

struct DocumentDownloadResult {
    bool success = false;
    QString message;
    std::optional<QString> filePath;  // only on success
};

class DocumentService {
public:
    // `downloadsFolder` empty: the platform's Downloads folder. `client`: the app's one
    // download client; a default one when none is given.
    explicit DocumentService(QString downloadsFolder = {}, std::shared_ptr<const DownloadHttpClient> client = {});

    // Never fails.
    QCoro::Task<DocumentDownloadResult> downloadDocument(QString title, QString url);

    // The name to save under, before it is made safe.
    static QString fileNameFor(const QString &title, const QString &url);
    // Each of < > : " / \ | ? * as "_", then every run of white space as one "_".
    static QString cleanTitle(const QString &title);

private:
    QString m_downloadsFolder;
    std::shared_ptr<const DownloadHttpClient> m_client;
};

}  // namespace app
