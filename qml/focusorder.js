.pragma library

// The order in which Tab and Shift+Tab go through the parts of a dialog that the keyboard
// reaches: the reading order of the language in use. Rows from top to bottom, and along a row
// from left to right, or from right to left in a language written that way. The dialogs keep
// their layout in every language, so the order is read from where the parts are, not from the
// order in which a document declares them.
//
// A part that the keyboard reaches declares the property focusFromKeyboard, which is true while
// its focus came from Tab or Shift+Tab: it shows a focus ring then, and only then.

function documentRoot(item) {
    var root = item
    while (root.parent)
        root = root.parent
    return root
}

function collect(item, parts) {
    for (var i = 0; i < item.children.length; ++i) {
        var child = item.children[i]
        if (!child.visible || !child.enabled)
            continue
        if (child.focusFromKeyboard !== undefined)
            parts.push(child)
        collect(child, parts)
    }
}

function readingOrder(root) {
    var rightToLeft = Qt.application.layoutDirection === Qt.RightToLeft
    var parts = []
    collect(root, parts)
    var places = parts.map(function (part) {
        var topLeft = part.mapToItem(root, 0, 0)
        return { part: part, top: Math.round(topLeft.y), left: topLeft.x, right: topLeft.x + part.width }
    })
    places.sort(function (a, b) {
        if (a.top !== b.top)
            return a.top - b.top
        return rightToLeft ? b.right - a.right : a.left - b.left
    })
    return places.map(function (place) { return place.part })
}

// Moves the focus from `from` to the next part (or the previous one), round from the last to
// the first, and marks the part as focused from the keyboard so that it shows its focus ring.
function moveFocus(from, forward) {
    var parts = readingOrder(documentRoot(from))
    if (parts.length === 0)
        return
    var index = parts.indexOf(from)
    var next
    if (index < 0)
        next = forward ? 0 : parts.length - 1
    else
        next = (index + (forward ? 1 : parts.length - 1)) % parts.length
    parts[next].focusFromKeyboard = true
    parts[next].forceActiveFocus(Qt.TabFocusReason)
}

// Tab and Backtab, as a part's key handler sees them; Shift+Tab may come either way.
function isTabKey(event) {
    return event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab
}

function isForward(event) {
    return event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier)
}
