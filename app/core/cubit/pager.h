#pragma once
// Pager: how the pages of one list arrive, whatever its rows and request. Page 1
// replaces what is shown, a further page appends, whether more follow comes from
// the answer, and a failure keeps what is shown.
//
// Each load carries the generation it was asked in. A refresh starts a new one
// (a new query, tab or folder is a refresh of another list), so the answer of an
// older load is dropped unread: a further page on its way when the list is
// refreshed never lands on the new page 1. An answer asked for by an account that
// has since signed out or changed ends the list: the holder shows nothing of it.
//
//     const std::optional<Pager::Ticket> ticket = m_pager.begin(PageLoad::more);
//     if (!ticket)
//         co_return;                                  // nothing more, or already asked
//     emit(/* the pager's loading flags */);
//     auto result = co_await repository->page(ticket->page());
//     if (!alive)
//         co_return;
//     switch (m_pager.accept(*ticket)) {
//     case Pager::Answer::drop: co_return;            // a newer load owns the list
//     case Pager::Answer::signedOut: emit(State{}); co_return;
//     case Pager::Answer::apply: break;
//     }
//     failed ? m_pager.fail(*ticket) : rows = m_pager.land(*ticket, shownRows, pageRows, more);
//
// UI thread only, like the holder that owns it.
#include "app/core/auth/account_scope.h"

#include <QList>

#include <optional>
#include <utility>

namespace app {

enum class PageLoad { refresh, more };

class Pager {
public:
    class Ticket {
    public:
        int page() const { return m_page; }
        // Page 1: its rows replace what is shown.
        bool replaces() const { return m_page == 1; }

    private:
        friend class Pager;
        Ticket(quint64 generation, int page) : m_generation(generation), m_page(page) {}
        quint64 m_generation;
        int m_page;
    };

    enum class Answer {
        apply,      // land() or fail() it
        drop,       // a later load owns the list; nothing changes
        signedOut,  // the list's account has gone; the pager starts afresh, the holder shows nothing of it
    };

    // A refresh always starts (any load on its way is dropped when it answers). A
    // further page does not while one is on its way, a refresh runs, or the last
    // answer said there is no more; it becomes a refresh when the account of the
    // shown rows has gone.
    std::optional<Ticket> begin(PageLoad load);
    Answer accept(const Ticket &ticket);

    // The rows to show after the page of `ticket` came with `rows`.
    template <typename Row>
    QList<Row> land(const Ticket &ticket, QList<Row> shown, QList<Row> rows, bool hasMore)
    {
        landed(ticket, hasMore);
        if (ticket.replaces())
            return rows;
        shown.append(std::move(rows));
        return shown;
    }
    // What is shown stays; only the load's flag goes down.
    void fail(const Ticket &ticket);

    // Nothing loaded, in a new generation: for a list emptied by its holder.
    void reset();

    bool isRefreshing() const { return m_refreshing; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool isLoading() const { return m_refreshing || m_loadingMore; }
    // The last page landed; 0 before the first.
    int currentPage() const { return m_currentPage; }
    bool hasMore() const { return m_hasMore; }

private:
    void landed(const Ticket &ticket, bool hasMore);
    void settled(const Ticket &ticket);

    quint64 m_generation = 0;
    AccountScope::Ticket m_account = AccountScope::ticket();
    int m_currentPage = 0;
    bool m_hasMore = false;
    bool m_refreshing = false;
    bool m_loadingMore = false;
};

}  // namespace app
