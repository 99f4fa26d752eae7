// A library of its own that ends network managers on threads of their own, for the test of the wait at its
// unloading: its copy of the ending threads must let no such thread outlive its code.
#include <QNetworkAccessManager>
#include <QThread>
#include <QtGlobal>
#include <atomic>

#include "orlit/update/endingThreads.h"

namespace {

// A manager whose destructor takes `ms`, running code of this library all along: 1 while it runs, 2 once
// it has returned.
class SlowManager : public QNetworkAccessManager {
public:
    SlowManager(std::atomic<int>& state, unsigned long ms) : _state(state), _ms(ms) {}
    ~SlowManager() override {
        _state = 1;
        QThread::msleep(_ms);
        _state = 2;
    }

private:
    std::atomic<int>& _state;
    const unsigned long _ms;
};

}  // namespace

extern "C" Q_DECL_EXPORT void endSlowManager(std::atomic<int>* state, unsigned long ms) {
    destroyOnAThreadOfItsOwn(new SlowManager(*state, ms));
}
