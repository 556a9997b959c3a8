#include "frontend/WindowGone.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <cstdint>

namespace {

// The X protocol's DestroyNotify event as the xcb library hands it over.
constexpr uint8_t XDestroyNotify = 17;
struct TXDestroyNotify {
  uint8_t ResponseType;  // the event code; bit 7 marks a sent event
  uint8_t Pad;
  uint16_t Sequence;
  uint32_t Event;
  uint32_t Window;
};

class TWindowGoneFilter : public QAbstractNativeEventFilter {
 public:
  TWindowGoneFilter(QWidget* window, std::function<void()> gone) : Window(window), Gone(std::move(gone)) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (!Gone || !Window || type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const TXDestroyNotify*>(message);
    if ((event->ResponseType & 0x7F) != XDestroyNotify) return false;
    // Only the window's own id counts, and only while Qt has not let go of
    // it itself (a window Qt destroys has no id any longer).
    const WId id = Window->internalWinId();
    if (id == 0 || event->Window != static_cast<uint32_t>(id)) return false;
    std::function<void()> gone = std::move(Gone);
    Gone = nullptr;
    gone();
    return false;
  }

 private:
  QPointer<QWidget> Window;
  std::function<void()> Gone;
};

}  // namespace

void WatchWindowDestruction(QWidget* window, std::function<void()> gone) {
  auto* filter = new TWindowGoneFilter(window, std::move(gone));
  QCoreApplication::instance()->installNativeEventFilter(filter);
  // The filter goes with the window.
  QObject::connect(window, &QObject::destroyed, [filter] {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(filter);
    delete filter;
  });
}
