#pragma once
// Pages stacked in one area, each built the first time it is selected and then kept:
// hidden pages keep their state (scroll positions, loaded lists) and cost no painting.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace app {

class LazyStack : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *()>;

    LazyStack(int index, std::vector<Builder> builders, QWidget *parent = nullptr);

    // Shows the selected page, building it on first selection. An index outside the
    // builders shows no page.
    void setIndex(int index);
    // A different number of builders empties every slot first.
    void setBuilders(std::vector<Builder> builders);

    int index() const { return m_index; }
    int count() const { return int(m_slots.size()); }
    // The built page of a slot, or null while it is not built.
    QWidget *page(int index) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Slot {
        Builder builder;
        QPointer<QWidget> page;
        bool built = false;
    };

    void clearSlots();
    void buildSelected();
    void showSelected();

    int m_index = 0;
    std::vector<Slot> m_slots;
};

}  // namespace app
