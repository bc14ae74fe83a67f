/*
 * Supplies the script that answers document calls inside a page, and the functions that build the
 * text of such calls. The script defines one frozen object, window.__qinghe, whose readers answer
 * null and whose setters answer false when the element is missing or of the wrong kind. Element
 * events pass through fire to a web channel relay, and are held in order until that channel
 * connects. Grouped writes run only when their number equals the one last given through adopt. On
 * the C++ side, jsString turns text into a literal and helperCall joins finished arguments into
 * one call expression.
 */
#include "PageScripts.h"

#include <QFile>

namespace {

// Object and relay names are ours alone: a skin never defines them.
const char* const kHelpers = R"JS(
(function () {
    'use strict';
    if (window.__qinghe)
        return;
    var relay = null;
    var early = [];
    // The program's number for this document, given once it has loaded. Writes carry the
    // number of the document they were made for; any other document ignores them.
    var adopted = null;

    // document.all answers with the one element of that id or name, or a collection when
    // several match: anything but an element counts as none.
    function element(id) {
        var hit = document.all.namedItem(id);
        return hit instanceof Element ? hit : null;
    }
    function input(id) {
        var e = element(id);
        return e instanceof HTMLInputElement ? e : null;
    }
    function select(id) {
        var e = element(id);
        return e instanceof HTMLSelectElement ? e : null;
    }
    function option(id, index) {
        var e = select(id);
        return e && index >= 0 && index < e.options.length ? e.options[index] : null;
    }
    function fire(sink) {
        if (relay)
            relay.fire(sink);
        else
            early.push(sink);
    }
    function run(script) {
        try {
            (0, eval)(script);
        } catch (error) {
            console.error(error);
        }
    }
    // false when the page has no IN_PARAM: the command stops before running.
    function perform(script, param) {
        var into = input('IN_PARAM');
        if (!into)
            return false;
        into.value = param;
        run(script);
        return true;
    }
    function connect() {
        if (typeof qt === 'undefined' || !qt.webChannelTransport) {
            setTimeout(connect, 10);
            return;
        }
        new QWebChannel(qt.webChannelTransport, function (channel) {
            relay = channel.objects.qingheRelay;
            early.splice(0).forEach(function (sink) { relay.fire(sink); });
        });
    }

    var helpers = {
        tag: function (id) {
            var e = element(id);
            return e ? e.tagName.toUpperCase() : null;
        },
        value: function (id) {
            var e = input(id);
            return e ? e.value : null;
        },
        setValue: function (id, value) {
            var e = input(id);
            if (!e)
                return false;
            try {
                e.value = value;
                return true;
            } catch (error) {
                return false;
            }
        },
        focus: function (id) {
            var e = element(id);
            if (!e || typeof e.focus !== 'function')
                return false;
            e.focus();
            return true;
        },
        disabled: function (id) {
            var e = input(id);
            return e ? e.disabled : null;
        },
        setDisabled: function (id, disabled) {
            var e = input(id);
            if (!e)
                return false;
            e.disabled = disabled;
            return true;
        },
        selectedIndex: function (id) {
            var e = select(id);
            return e ? e.selectedIndex : null;
        },
        setSelectedIndex: function (id, index) {
            var e = select(id);
            if (!e)
                return false;
            e.selectedIndex = index;
            return true;
        },
        count: function (id) {
            var e = select(id);
            return e ? e.length : null;
        },
        setCount: function (id, count) {
            var e = select(id);
            if (!e)
                return false;
            e.length = count;
            return true;
        },
        // The text exactly as given: the text property trims and collapses blanks.
        optionText: function (id, index) {
            var o = option(id, index);
            return o ? o.textContent : null;
        },
        setOptionText: function (id, index, text) {
            var o = option(id, index);
            if (!o)
                return false;
            o.text = text;
            return true;
        },
        // The handler returns nothing, so the default action of the event goes on. A double
        // click clicks once, as in the Windows control: its second click is no new request.
        attach: function (id, property, sink) {
            var e = property === 'onchange' ? select(id) || input(id) : element(id);
            if (!e || !(property in e))
                return false;
            e[property] = function (event) {
                if (!(event && event.type === 'click' && event.detail > 1))
                    fire(sink);
            };
            return true;
        },
        // null: stopped before running; [null]: ran, but the page has no OUT_PARAM.
        command: function (script, param) {
            if (!perform(script, param))
                return null;
            var out = input('OUT_PARAM');
            return [out ? out.value : null];
        },

        exec: function (script) {
            run(script);
            return true;
        },
        adopt: function (number) {
            adopted = number;
            return true;
        },
        // Each call is [helper name, arguments...], or ['perform', the place of its script
        // in scripts, input] for a command whose output nobody reads. One that fails does
        // not stop the rest.
        writes: function (number, scripts, calls) {
            if (number !== adopted)
                return;
            calls.forEach(function (call) {
                try {
                    if (call[0] === 'perform')
                        perform(scripts[call[1]], call[2]);
                    else
                        helpers[call[0]].apply(null, call.slice(1));
                } catch (error) {
                    console.error(error);
                }
            });
        }
    };
    Object.defineProperty(window, '__qinghe', { value: Object.freeze(helpers) });
    connect();
})();
)JS";

QString hex4(char16_t unit)
{
    return QStringLiteral("\\u%1").arg(static_cast<int>(unit), 4, 16, QLatin1Char('0'));
}

} // namespace

// Reads Qt's own channel client from the built-in resources. It defines the QWebChannel class that
// connect in the helper script constructs, so it has to have run in the page before the transport
// is found there. The result is empty when the resource cannot be opened.
QString channelScriptSource()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Running this source again in the same document changes nothing: it returns at once when
// window.__qinghe exists, so the adopted number and the held events survive.
QString helperScriptSource()
{
    return QString::fromUtf8(kHelpers);
}

// Makes a double-quoted script literal that evaluates to exactly the given text, quotes included
// in the result: a"b becomes "a\"b", and an empty text becomes "". Any text placed in a call has
// to pass through here, or a quote in it would end the literal early.
QString jsString(const QString& text)
{
    QString literal;
    // The 2 is for the enclosing quotes; escapes may still make the string grow.
    literal.reserve(text.size() + 2);
    literal += u'"';
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        // Quote and backslash keep their character behind a backslash. Control characters and the
        // separators U+2028 and U+2029 go out as hex escapes, since a raw line break would end the
        // literal.
        if (unit == u'"' || unit == u'\\') {
            literal += u'\\';
            literal += c;
        } else if (unit < 0x20 || unit == 0x2028 || unit == 0x2029 || c.isSurrogate()) {
            // Escaping surrogates one by one keeps even a lone half exactly.
            literal += hex4(unit);
        } else {
            literal += c;
        }
    }
    literal += u'"';
    return literal;
}

// The arguments are inserted as script source, so each must already be a valid expression: strings
// from jsString, numbers and booleans as plain words. The helper setDisabled with "a" and true
// gives window.__qinghe.setDisabled("a",true); an empty list gives empty parentheses.
QString helperCall(const QString& helper, const QStringList& arguments)
{
    // Both places are filled by one arg call on purpose. Chained calls would scan the inserted
    // text again, and an argument holding %1 or %2 would be altered.
    return QStringLiteral("window.__qinghe.%1(%2)").arg(helper, arguments.join(u','));
}
