#pragma once
// The card of one tool call in an answer: a header with the tool's name and status and
// a fold arrow, and when open the call's arguments and result (a call with neither has
// no arrow and does not open). A card still waiting for its result opens; it folds by
// itself once, when the result arrives, and after that only the user opens and closes it.

#include "app/core/services/sse/sse_event.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace app {

struct ToolContentValues {
    std::optional<QString> toolName;
    std::optional<QString> statusText;
    std::optional<QString> arguments;
    std::optional<QString> result;
    bool operator==(const ToolContentValues &) const = default;
};

class ToolContentWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 40;

    explicit ToolContentWidget(ToolContentValues values, QWidget *parent = nullptr);

    // A rebuild with new values; the fold state is kept as described above.
    void setValues(const ToolContentValues &values);
    const ToolContentValues &values() const { return m_values; }

    bool isExpanded() const { return _isExpanded; }
    bool hasAutoCollapsed() const { return _hasAutoCollapsed; }
    // Whether there is anything under the header (arguments or a result): only then does
    // the card show its arrow and open or fold.
    bool isOpenable() const;
    // A tap on the header, or Enter or Space on the card.
    void toggle();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    // The card's height may have changed (opened, folded, new values).
    void heightChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int placeSections(int width, bool apply) const;
    void refresh();

    ToolContentValues m_values;
    bool _isExpanded = false;
    bool _hasAutoCollapsed = false;
    bool m_openable = false;
    QLabel *m_argumentsLabel;
    QLabel *m_resultLabel;
    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = 0;
};

// The card's title: the tool's own name, "Tool" for none.
QString toolLabel(const std::optional<QString> &toolName);

// The card's values for a tool item, from its calls and outputs (none counts as empty).
ToolContentValues toolContentValues(const std::optional<QList<ToolCallEventData>> &calls,
                                    const std::optional<QList<ToolOutputEventData>> &outputs);

}  // namespace app
