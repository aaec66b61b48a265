#include "app/presentation/tabs/lazy_stack.h"

#include <QResizeEvent>

namespace app {

LazyStack::LazyStack(int index, std::vector<Builder> builders, QWidget *parent) : QWidget(parent), m_index(index)
{
    for (Builder &builder : builders)
        m_slots.push_back(Slot{std::move(builder), nullptr, false});
    buildSelected();
    showSelected();
}

void LazyStack::setIndex(int index)
{
    m_index = index;
    buildSelected();
    showSelected();
}

void LazyStack::setBuilders(std::vector<Builder> builders)
{
    if (builders.size() != m_slots.size()) {
        clearSlots();
        m_slots.resize(builders.size());
    }
    for (size_t i = 0; i < builders.size(); ++i)
        m_slots[i].builder = std::move(builders[i]);
    buildSelected();
    showSelected();
}

QWidget *LazyStack::page(int index) const
{
    return index >= 0 && index < count() ? m_slots[size_t(index)].page : nullptr;
}

void LazyStack::clearSlots()
{
    for (Slot &slot : m_slots)
        delete slot.page.data();
    m_slots.clear();
}

void LazyStack::buildSelected()
{
    if (m_index < 0 || m_index >= count())
        return;
    Slot &slot = m_slots[size_t(m_index)];
    if (slot.built || !slot.builder)
        return;
    slot.built = true;
    QWidget *built = slot.builder();
    slot.page = built;
    if (built) {
        built->setParent(this);
        built->setGeometry(rect());
    }
}

void LazyStack::showSelected()
{
    // Hide first, so focus never lands on a page that is about to go.
    for (int i = 0; i < count(); ++i) {
        if (QWidget *p = m_slots[size_t(i)].page; p && i != m_index)
            p->hide();
    }
    if (QWidget *selected = page(m_index)) {
        selected->setGeometry(rect());
        selected->show();
    }
}

void LazyStack::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (const Slot &slot : m_slots) {
        if (slot.page)
            slot.page->setGeometry(rect());
    }
}

}  // namespace app
