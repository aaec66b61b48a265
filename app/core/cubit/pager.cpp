/*
 * Decides which page load may start and whether its answer still counts. begin() issues a ticket,
 * accept() judges it when the answer comes, and landing or failing lowers the load's flag.
 */
#include "app/core/cubit/pager.h"

namespace app {

std::optional<Pager::Ticket> Pager::begin(PageLoad load)
{
    // Rows of an account that has gone are never continued: the next page starts anew.
    if (load == PageLoad::more && !(m_currentPage > 0 && !m_account)) {
        // m_hasMore is false until a page has landed, so a further page cannot come before a first
        // refresh.
        if (m_refreshing || m_loadingMore || !m_hasMore)
            return std::nullopt;
        m_loadingMore = true;
        return Ticket(m_generation, m_currentPage + 1);
    }
    ++m_generation;
    m_account = AccountScope::ticket();
    m_refreshing = true;
    // The further page on its way will be dropped by accept(), so nothing else would lower its
    // flag.
    m_loadingMore = false;
    return Ticket(m_generation, 1);
}

Pager::Answer Pager::accept(const Ticket &ticket)
{
    // Checked before the account: an outdated answer must not reset the list a newer load owns.
    if (ticket.m_generation != m_generation)
        return Answer::drop;
    if (!m_account) {
        reset();
        return Answer::signedOut;
    }
    return Answer::apply;
}

void Pager::fail(const Ticket &ticket) { settled(ticket); }

void Pager::reset()
{
    // Outdates the tickets already handed out, so their answers cannot refill the emptied list.
    ++m_generation;
    m_account = AccountScope::ticket();
    m_currentPage = 0;
    m_hasMore = false;
    m_refreshing = false;
    m_loadingMore = false;
}

void Pager::landed(const Ticket &ticket, bool hasMore)
{
    settled(ticket);
    m_currentPage = ticket.m_page;
    m_hasMore = hasMore;
}

void Pager::settled(const Ticket &ticket)
{
    if (ticket.replaces())
        m_refreshing = false;
    else
        m_loadingMore = false;
}

}  // namespace app
