#pragma once
// The withdrawal pages' document download (the form's help links and the sheet's
// invoices): checks the address, then saves through the DocumentService and reports in
// the given snack area while it still exists.
#include "app/core/utils/replaceable_maker.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

namespace app {
class DocumentService;
}

namespace app::money {

class SnackArea;

// Tests replace the service (a folder of their own); else the locator's.
using DocumentServiceMaker = ReplaceableMaker<DocumentService>;

QCoro::Task<> downloadWithdrawDocument(QPointer<SnackArea> area, QString fileName, QString url);

}  // namespace app::money
