#pragma once
// The sheet in which the export format is chosen: three tiles (Word, PDF, text) and
// "导出". The close button closes it and exports nothing.

#include "app/presentation/chat/share/chat_exporter.h"

#include <QList>
#include <QSize>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace app {

class ExportMenuView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSheetSize{390, 266};

    explicit ExportMenuView(std::function<void(ExportOption)> onExport, QWidget *parent = nullptr);

    ExportOption selected() const { return m_selected; }
    void select(ExportOption option);

    QWidget *tile(ExportOption option) const;
    QAbstractButton *closeButton() const { return m_close; }
    QAbstractButton *exportButton() const { return m_export; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void confirm();
    void dismiss();

    std::function<void(ExportOption)> m_onExport;
    ExportOption m_selected = ExportOption::word;
    QList<QWidget *> m_tiles;
    QAbstractButton *m_close = nullptr;
    QAbstractButton *m_export = nullptr;
};

}  // namespace app
