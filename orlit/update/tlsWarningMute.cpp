#include "orlit/update/tlsWarningMute.h"

#include <QLoggingCategory>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_lock;
int g_users = 0;  // objects alive, under g_lock
// The filter that was in place before ours; read by Qt's threads through the filter.
std::atomic<QLoggingCategory::CategoryFilter> g_previous{nullptr};
std::atomic<bool> g_muting{false};

void filter(QLoggingCategory* category) {
    const QLoggingCategory::CategoryFilter previous = g_previous.load();
    if (previous != nullptr)
        previous(category);
    if (g_muting.load() && std::strcmp(category->categoryName(), "qt.network.ssl") == 0)
        category->setEnabled(QtWarningMsg, false);
}

}  // namespace

CTlsWarningMute::CTlsWarningMute() {
    const std::lock_guard<std::mutex> hold(g_lock);
    if (g_users++ > 0)
        return;
    g_muting = true;
    // Qt runs the new filter over every category at once, before it answers the earlier one: until then
    // ours passes nothing on, and each category keeps what the earlier filter made of it.
    const QLoggingCategory::CategoryFilter saved = g_previous.exchange(nullptr);
    const QLoggingCategory::CategoryFilter current = QLoggingCategory::installFilter(filter);
    // Ours left in the chain earlier (see the header) keeps what it passed to.
    g_previous = current == filter ? saved : current;
}

CTlsWarningMute::~CTlsWarningMute() {
    const std::lock_guard<std::mutex> hold(g_lock);
    if (--g_users > 0)
        return;
    g_muting = false;
    const QLoggingCategory::CategoryFilter current = QLoggingCategory::installFilter(g_previous.load());
    // A filter that the host installed after ours: it stays, and ours only passes on.
    if (current != filter)
        QLoggingCategory::installFilter(current);
}
