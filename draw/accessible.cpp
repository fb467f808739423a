/*
 * Presents the elements drawn inside one widget to assistive tools as a tree of Qt accessibility
 * interfaces. The widget's own interface is the root, and an element below it gets an interface
 * when one is first needed, found again later through a map of registered ids. The tree is not
 * stored: children, parents, names and states are worked out from the elements at each query.
 * install_surface_accessible comes first, because the queries reach the elements through its
 * surface and hooks. announce_screen then compares the names shown with those it last recorded and
 * sends events for the differences.
 */
#include "draw/accessible.h"

#include "draw/elements.h"
#include "draw/focus.h"
#include "res/strings.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <map>
#include <vector>

namespace {

const QString UP_ARROW = QStringLiteral("\u2191");
// The first character of an element's text carries its state: role() and state() read it there,
// and accessible_name() strips it from the spoken name.
const QChar BOX_EMPTY(0x2610), BOX_TICKED(0x2611), CHOSEN_DOT(0x25cf);

// A QPointer turns null when the widget is destroyed, so interfaces that Qt still holds then
// report themselves invalid.
QPointer<QWidget> the_surface;
accessible_hooks hooks;


screen_element *shown_root()
{
    return hooks.shown_root ? hooks.shown_root() : nullptr;
}

bool is_pane(const screen_element &e)
{
    return e.type == ELEMENT_TABLE_PANE || e.type == ELEMENT_RESULT_PANE;
}

// The types whose children move up a level when the element itself is not exposed. With any other
// type, an element that is not exposed takes its whole subtree out of the tree.
bool is_container(const screen_element &e)
{
    return e.type == ELEMENT_FRAME || e.type == ELEMENT_LIST || e.type == ELEMENT_TILES;
}

// Shown as an element of its own: it has a name, or it is clickable.
bool exposed(const screen_element &e)
{
    if ((e.state & STATE_HIDDEN) || is_pane(e))
        return false;
    // Refused whether or not they have a name, so that their entries appear directly under the
    // nearest exposed element.
    if (e.type == ELEMENT_LIST || e.type == ELEMENT_TILES)
        return false;
    return !accessible_name(e).isEmpty();
}

// The exposed children of `parent` (the root for the surface): the visible
// children, those not shown themselves replaced by their own children.
void exposed_children(screen_element *parent, std::vector<screen_element *> &out)
{
    for (uint32_t i = 0; parent && i < parent->child_count; ++i) {
        screen_element *c = &parent->children[i];
        if (c->state & STATE_HIDDEN)
            continue;
        if (exposed(*c))
            out.push_back(c);
        else if (is_container(*c))
            exposed_children(c, out);
    }
}

std::vector<screen_element *> exposed_children_of(screen_element *parent)
{
    std::vector<screen_element *> out;
    exposed_children(parent, out);
    return out;
}

// The exposed element whose children hold `e` (null: the surface's).
bool find_exposed_parent(screen_element *under, screen_element *exposed_parent, const screen_element *e,
                         screen_element **found)
{
    for (uint32_t i = 0; under && i < under->child_count; ++i) {
        screen_element *c = &under->children[i];
        if (c->state & STATE_HIDDEN)
            continue;
        // The result goes through `found` and success through the return value, because a null
        // parent is a valid answer: it stands for the surface.
        if (c == e) {
            *found = exposed_parent;
            return true;
        }
        // Only an exposed element becomes the parent for the levels below it. For a button inside
        // an unnamed frame inside a named frame, the named frame is found.
        if (find_exposed_parent(c, exposed(*c) ? c : exposed_parent, e, found))
            return true;
    }
    return false;
}

bool is_check_box(const QString &text)
{
    return !text.isEmpty() && (text.front() == BOX_EMPTY || text.front() == BOX_TICKED);
}

// Keyed by the element's address; an entry stays until the same element is given another
// description.
std::map<const screen_element *, QString> &descriptions()
{
    static std::map<const screen_element *, QString> map;
    return map;
}

QAccessibleInterface *surface_interface()
{
    return the_surface ? QAccessible::queryAccessibleInterface(the_surface.data()) : nullptr;
}

QAccessibleInterface *interface_of(screen_element *e);

// Holds the element by address without owning it and reads it afresh at each query, so a changed
// text or state needs no update here. The element must stay at its address while its interface is
// in use.
class element_accessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit element_accessible(screen_element *e) : m_e(e) {}

    bool isValid() const override { return the_surface != nullptr; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        return the_surface && the_surface->window() ? the_surface->window()->windowHandle() : nullptr;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (screen_element *c : exposed_children_of(m_e)) {
            QAccessibleInterface *i = interface_of(c);
            if (i && i->rect().contains(x, y))
                return i;
        }
        return nullptr;
    }
    QAccessibleInterface *parent() const override
    {
        screen_element *p = nullptr;
        // Both an element that is not found and one directly under the root end at the surface's
        // interface.
        if (find_exposed_parent(shown_root(), nullptr, m_e, &p) && p)
            return interface_of(p);
        return surface_interface();
    }
    QAccessibleInterface *child(int index) const override
    {
        const auto children = exposed_children_of(m_e);
        return index >= 0 && index < int(children.size()) ? interface_of(children[size_t(index)]) : nullptr;
    }
    int childCount() const override { return int(exposed_children_of(m_e).size()); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto children = exposed_children_of(m_e);
        // Comparing pointers works because interface_of() returns the same registered interface
        // for an element as long as Qt keeps it.
        for (size_t i = 0; i < children.size(); ++i)
            if (interface_of(children[i]) == child)
                return int(i);
        return -1;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return accessible_name(*m_e);
        if (t == QAccessible::Description) {
            // A description that was set wins even when it is empty; the children's names are
            // joined only when there is no entry.
            if (const auto d = descriptions().find(m_e); d != descriptions().end())
                return d->second;
            // A large button's figures (the row count inside it).
            QStringList parts;
            for (screen_element *c : exposed_children_of(m_e))
                parts << accessible_name(*c);
            return parts.join(QStringLiteral(", "));
        }
        return QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const QRect r = drawn_rect(*m_e);
        if (!the_surface)
            return r;
        return QRect(the_surface->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override
    {
        const bool clickable = (m_e->layout_flags & LAYOUT_CLICKABLE) != 0;
        // An element marked with the chosen dot stays a Button here; state() is what reports it as
        // checked.
        if (clickable)
            return is_check_box(element_text(*m_e)) ? QAccessible::CheckBox : QAccessible::Button;
        if (m_e->type == ELEMENT_FRAME)
            return QAccessible::Heading;
        return QAccessible::StaticText;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const bool clickable = (m_e->layout_flags & LAYOUT_CLICKABLE) != 0;
        if (clickable) {
            s.focusable = !(m_e->state & STATE_DISABLED);
            s.focused = focused_element() == m_e;
            s.disabled = (m_e->state & STATE_DISABLED) != 0;
            // Pressed only while the pointer is also over the element: dragging off a held button
            // ends the pressed state for the tool.
            s.pressed = (m_e->state & STATE_PRESSED) && (m_e->state & STATE_HOVER);
            s.hotTracked = (m_e->state & STATE_HOVER) != 0;
            const QString text = element_text(*m_e);
            if (is_check_box(text)) {
                s.checkable = true;
                s.checked = text.front() == BOX_TICKED;
            } else if (!text.isEmpty() && text.front() == CHOSEN_DOT) {
                s.checkable = true;
                s.checked = true;
            }
        } else {
            s.readOnly = true;
        }
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Qt asks here whether the element can be acted on. Elements that are not clickable answer
        // null, so tools are offered no actions for them.
        if (type == QAccessible::ActionInterface && (m_e->layout_flags & LAYOUT_CLICKABLE))
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    QStringList actionNames() const override
    {
        if (m_e->state & STATE_DISABLED)
            return {};
        if (role() == QAccessible::CheckBox)
            return {toggleAction(), pressAction()};
        return {pressAction()};
    }
    void doAction(const QString &name) override
    {
        // Press and toggle lead to the same hook, so a check box reacts alike to both. Disabled
        // elements ignore the request.
        if ((name != pressAction() && name != toggleAction()) || (m_e->state & STATE_DISABLED) || !hooks.press)
            return;
        // From the event loop: a command may open a dialog, which must not
        // run inside the assistive tool's request.
        screen_element *e = m_e;
        QTimer::singleShot(0, qApp, [e] {
            // Checked again because the hooks may have been replaced between the request and this
            // turn of the event loop.
            if (hooks.press)
                hooks.press(e);
        });
    }
    QStringList keyBindingsForAction(const QString &name) const override
    {
        if (name == pressAction())
            return {QStringLiteral("Return"), QStringLiteral("Space")};
        return {};
    }

private:
    screen_element *m_e;
};

std::map<const screen_element *, QAccessible::Id> &ids()
{
    static std::map<const screen_element *, QAccessible::Id> map;
    return map;
}

// Returns the element's interface, making and registering it on first use. Null only for a null
// element.
QAccessibleInterface *interface_of(screen_element *e)
{
    if (!e)
        return nullptr;
    auto &map = ids();
    // The id can outlive its interface, since Qt may have deleted it meanwhile. The lookup then
    // gives null, and a new interface is registered under the same element.
    if (const auto at = map.find(e); at != map.end())
        if (QAccessibleInterface *i = QAccessible::accessibleInterface(at->second))
            return i;
    auto *i = new element_accessible(e);
    // Registration hands ownership to Qt's cache and must happen once per interface, which is why
    // the id is kept for later calls.
    map[e] = QAccessible::registerAccessibleInterface(i);
    return i;
}

class surface_accessible : public QAccessibleWidget {
public:
    explicit surface_accessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Pane) {}

    int childCount() const override { return int(exposed_children_of(shown_root()).size()); }
    QAccessibleInterface *child(int index) const override
    {
        const auto children = exposed_children_of(shown_root());
        return index >= 0 && index < int(children.size()) ? interface_of(children[size_t(index)]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto children = exposed_children_of(shown_root());
        for (size_t i = 0; i < children.size(); ++i)
            if (interface_of(children[i]) == child)
                return int(i);
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        QAccessibleInterface *found = nullptr;
        for (screen_element *c : exposed_children_of(shown_root()))
            if (QAccessibleInterface *i = interface_of(c); i && i->rect().contains(x, y))
                found = i; // the later one is drawn on top
        // Goes one level further down; the element itself is the answer when none of its children
        // holds the point.
        if (found)
            if (QAccessibleInterface *inner = found->childAt(x, y))
                return inner;
        return found;
    }
    QAccessibleInterface *focusChild() const override
    {
        screen_element *f = focused_element();
        // Null for a pane, which has no interface of its own in this tree: the focus then stays
        // with the surface.
        if (!f || is_pane(*f))
            return nullptr;
        return interface_of(f);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && hooks.screen_name)
            return hooks.screen_name();
        return QAccessibleWidget::text(t);
    }
};

// Qt calls this for objects that need an interface. Null for all but the surface leaves them to
// Qt's other factories.
QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (object && object == the_surface.data())
        return new surface_accessible(the_surface.data());
    return nullptr;
}

// The names of the elements shown at the last announcement.
std::map<const screen_element *, QString> &announced_names()
{
    static std::map<const screen_element *, QString> map;
    return map;
}

// Lists parents before their children, through all exposed levels.
void collect_exposed(screen_element *parent, std::vector<screen_element *> &out)
{
    for (screen_element *c : exposed_children_of(parent)) {
        out.push_back(c);
        collect_exposed(c, out);
    }
}

} // namespace

QString element_text(const screen_element &e)
{
    QString text;
    if (e.text_source)
        text = e.text_source();
    // Tests for null, not empty: a text source returning an empty but non-null string keeps the
    // element blank, while a null one falls back to the resource text.
    if (text.isNull() && e.text_id != STR_NONE)
        text = resource_text(e.text_id);
    return text;
}

// Drops a leading state mark and the space after it: a ticked box followed by " Filter" is named
// "Filter". A mark alone, or blanks, gives a null name, and exposed() then leaves the element out.
QString accessible_name(const screen_element &e)
{
    QString text = element_text(e);
    if (text == UP_ARROW)
        return QCoreApplication::translate("accessible", "Back");
    if (is_check_box(text) || (!text.isEmpty() && text.front() == CHOSEN_DOT))
        text = text.mid(1).trimmed();
    return text.trimmed().isEmpty() ? QString() : text;
}

void install_surface_accessible(QWidget *surface, const accessible_hooks &h)
{
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(factory);
    }
    hooks = h;
    // Must be set before the query below, because the factory recognises the surface by this
    // pointer.
    the_surface = surface;
    if (!surface)
        return;
    // An interface made for the widget before it was known here is dropped.
    if (QAccessible::isActive()) {
        QAccessibleInterface *i = QAccessible::queryAccessibleInterface(surface);
        if (i && !dynamic_cast<surface_accessible *>(i)) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(i));
            // Queried again so that the factory now makes the surface's own interface in place of
            // the one deleted.
            QAccessible::queryAccessibleInterface(surface);
        }
    }
}

void announce_screen(screen_element *root, screen_element *focused, bool screen_changed, bool focus_changed)
{
    if (!the_surface || !QAccessible::isActive())
        return;
    if (screen_changed) {
        QAccessibleEvent reorder(the_surface.data(), QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reorder);
        QAccessibleEvent name(the_surface.data(), QAccessible::NameChanged);
        QAccessible::updateAccessibility(&name);
    }
    // Texts that changed (the state line, a count, a date).
    std::vector<screen_element *> shown;
    collect_exposed(root, shown);
    auto &names = announced_names();
    // Without recorded names the loop below sends no name changes: the reorder event already
    // covers a new screen, and its names are only stored for the next call.
    if (screen_changed)
        names.clear();
    for (screen_element *e : shown) {
        const QString name = accessible_name(*e);
        auto at = names.find(e);
        // An element seen for the first time is recorded silently. If a count goes from "12" to
        // "13" between two calls, one event is sent.
        if (at != names.end() && at->second != name)
            if (QAccessibleInterface *i = interface_of(e)) {
                QAccessibleEvent changed(i, QAccessible::NameChanged);
                QAccessible::updateAccessibility(&changed);
            }
        names[e] = name;
    }
    if (focus_changed && focused && !is_pane(*focused))
        if (QAccessibleInterface *i = interface_of(focused)) {
            QAccessibleEvent focus(i, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
}

void set_accessible_description(const screen_element *element, const QString &description)
{
    descriptions()[element] = description;
}
