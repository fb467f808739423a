#pragma once
// What a grid sends its parent window: the notification records and codes,
// cell colours, and the receiver interface. Enough for a window or controller
// that handles notifications without using the grid itself.
#include <QString>
#include <cstdint>

class QWidget;

typedef uint32_t COLORREF; // 0x00BBGGRR
inline constexpr COLORREF CLR_DEFAULT = 0xFF000000u;

inline constexpr int NM_CLICK = -2;
inline constexpr int NM_RCLICK = -5;
inline constexpr int NM_DBLCLK = -3; // double click on a data cell or a row label
inline constexpr int NM_RETURN = -4; // Enter on the current cell
inline constexpr int GVN_ODCACHEHINT = -113;
inline constexpr int GVN_BEGINLABELEDIT = -175;
inline constexpr int GVN_ENDLABELEDIT = -176;
inline constexpr int GVN_GETDISPINFO = -177;
inline constexpr int GVN_SETTEXT = -200;
inline constexpr int GVN_CLEARBEGIN = -201;
inline constexpr int GVN_CLEAREND = -202;

enum : int { GVS_DEFAULT = 0, GVS_HEADER = 1, GVS_DATA = 2, GVS_BOTH = 3 };

struct NMHDR {
    QWidget *hwndFrom = nullptr;
    int idFrom = 0;
    int code = 0;
};

struct NM_GRIDVIEW {
    NMHDR hdr;
    int iRow = -1;
    int iColumn = -1;
};

struct GV_ITEM {
    int row = 0;
    int col = 0;
    unsigned mask = 0;
    unsigned nState = 0;
    unsigned nFormat = 0;
    int iImage = -1;
    COLORREF crBkClr = CLR_DEFAULT;
    COLORREF crFgClr = CLR_DEFAULT;
    intptr_t lParam = 0;
    unsigned nMargin = 0;
    QString strText;
};

struct GV_DISPINFO {
    NMHDR hdr;
    GV_ITEM item;
    // Asked for the view (a paint, sizing, a tooltip): a text not at hand may
    // be left out and come later (the parent redraws the grid then). False
    // when the text is needed now (GetCell: a copy, a clear).
    bool forView = false;
};

struct GV_CACHEHINT {
    NMHDR hdr;
    int minRow = 0, minCol = 0, maxRow = 0, maxCol = 0;
};

// Implemented by the window that receives a grid's notifications.
class NotifyReceiver {
public:
    virtual ~NotifyReceiver() = default;
    // Returns true when handled; *result is the notification's result.
    virtual bool OnNotify(int id, NMHDR *header, long *result) = 0;
};
