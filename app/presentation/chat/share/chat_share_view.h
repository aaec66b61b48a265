#pragma once
// The share bar of a chat page: in share mode a white panel at the bottom with
// "复制文本" and "导出文本"; nothing outside it. The page lays it over its whole rect;
// only the panel takes the mouse, so clicks elsewhere reach the page (the bubbles).

#include "app/core/lifetime_scope.h"
#include "app/presentation/chat/share/chat_exporter.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class QAbstractButton;

namespace app {

class ChatShareCubit;

class ChatShareView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelHeight = 116;

    explicit ChatShareView(ChatShareCubit *cubit, QWidget *parent = nullptr);

    // The panel's place in this view.
    QRect panelRect() const;
    // Where a share sheet would point: 100 by 100 centred in this view.
    QRect shareOrigin() const;

    QAbstractButton *copyButton() const { return m_copy; }
    QAbstractButton *exportButton() const { return m_export; }

    // Plain text of the selection to the clipboard, then share mode off.
    void handleCopy();
    // Opens the format sheet; a confirmed choice runs executeExport.
    void handleExport();
    // Writes the selection in the given format off the UI thread and hands the file
    // to the share sheet; share mode ends only when both worked.
    QCoro::Task<> executeExport(ExportOption option);

    // Where the files go (default: the system's temporary folder) and the clock
    // that names them; tests set both.
    void setExportFolder(QString folder) { m_exportFolder = std::move(folder); }
    void setClock(std::function<qint64()> nowMs) { m_nowMs = std::move(nowMs); }

Q_SIGNALS:
    // An export has ended; `path` is the file written (empty when none was).
    void exportFinished(bool succeeded, const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    void placePanel();
    QCoro::Task<> openExportSheet();

    QPointer<ChatShareCubit> m_cubit;
    QWidget *m_panel = nullptr;
    QAbstractButton *m_copy = nullptr;
    QAbstractButton *m_export = nullptr;
    QString m_exportFolder;
    std::function<qint64()> m_nowMs;
    LifetimeScope m_scope;
};

}  // namespace app
