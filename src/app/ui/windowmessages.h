#pragma once
// Registered window messages: the main window's entry for notifications known only by their
// name (the form in which they cross processes). Inside the process the device and the
// windows use typed signals and the main window's slots instead. Each name is defined here
// only and maps to one Qt event type for the life of the process, the way a registered
// message name maps to one message number.

#include <QEvent>
#include <QString>

class QObject;

namespace tessary {

inline constexpr auto WM_HS_DATA_RETRIEVED = "WM_HS_DATA_RETRIEVED";
inline constexpr auto WM_REFRESH_VCOM_STATUS = "WM_REFRESH_VCOM_STATUS";
inline constexpr auto WM_REFRESH_VCOMAUX_STATUS = "WM_REFRESH_VCOMAUX_STATUS";
inline constexpr auto WM_RECONNECT_COMS_SILENTLY = "WM_RECONNECT_COMS_SILENTLY";
inline constexpr auto WM_INVERTER_SEND_RH10 = "WM_INVERTER_SEND_RH10";
inline constexpr auto WM_INVERTER_SEND_RA05 = "WM_INVERTER_SEND_RA05";
inline constexpr auto WM_INVERTER_ACTIVATE_PROGRAMMER = "WM_INVERTER_ACTIVATE_PROGRAMMER";
inline constexpr auto WM_INVERTER_IOX7_KICK_START = "WM_INVERTER_IOX7_KICK_START";
inline constexpr auto WM_INVERTER_R_NEXT_FC = "WM_INVERTER_R_NEXT_FC";
inline constexpr auto WM_INVERTER_W_NEXT_FC = "WM_INVERTER_W_NEXT_FC";
inline constexpr auto WM_INVERTER_ERR_R_FC = "WM_INVERTER_ERR_R_FC";
inline constexpr auto WM_INVERTER_ERR_W_FC = "WM_INVERTER_ERR_W_FC";
inline constexpr auto WM_INVERTER_ERR_CKS_R_FC = "WM_INVERTER_ERR_CKS_R_FC";
inline constexpr auto WM_INVERTER_ERR_CKS_W_FC = "WM_INVERTER_ERR_CKS_W_FC";

// The event type of a message name; the same name always gives the same type.
QEvent::Type registeredMessage(const char* name);

class WindowMessageEvent final : public QEvent {
public:
    WindowMessageEvent(QEvent::Type type, qint64 wParam, qint64 lParam)
        : QEvent(type), FWParam(wParam), FLParam(lParam) {}
    qint64 wParam() const { return FWParam; }
    qint64 lParam() const { return FLParam; }

private:
    qint64 FWParam;
    qint64 FLParam;
};

// Queues the message for the receiver's thread (never handled inside the caller).
void postWindowMessage(QObject* receiver, const char* name, qint64 wParam = 0, qint64 lParam = 0);

} // namespace tessary
