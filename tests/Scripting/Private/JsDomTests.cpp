/*
 * Checks the DOM that scripts see, mostly through a table in which each row is a script and the
 * text it must produce. One parameterized test puts two extra documents into the engine, runs the
 * row's script and compares the result as text. Separate tests cover what does not fit a row:
 * errors thrown by createEvent, and properties the host sets on its document.
 */
#include "Scripting/Private/JsDocument.h"

#include "ScriptingFixture.h"

using Tovik::Scripting::Private::JsDocument;

namespace {

// One row of the table. It holds only pointers to string literals, which live as long as the
// program, so GoogleTest can copy rows freely.
struct DomCase
{
    // Appears only in the failure message; the test itself is known by the row's index.
    const char* name;
    // The value of the last expression is the result. Rows with several results join() them, and
    // since join() writes null and undefined as empty text, rows compare with === null or use
    // typeof where the difference matters. Nodes cannot be compared with ===, because each read
    // makes a new wrapper; rows look at a name, a value or data instead.
    const char* script;
    // The result as text, so true and 2 are written "true" and "2". In the row for insert,
    // replace, delete and substring, "abcdef" becomes "aXbcdef", then "yybcdef", then loses the
    // "e" at index 5 to give "yybcdf"; three characters from index 1 are "ybc".
    const char* expected;
};

// Each script runs against the host's fresh document ("<html><head/><body/></html>") and the
// documents "withDoctype" (two entity declarations) and "empty" (no element at all).
const DomCase kDomCases[] = {
    {"wrappers are new on every read but share the node",
        "var a = document.firstChild, b = document.firstChild; a.setAttribute('x', '1'); [a === b, "
        "b.getAttribute('x')].join()",
        "false,1"},
    {"childNodes is a snapshot",
        "var before = document.body.childNodes; document.body.appendChild(document.createElement('p'));"
        "[before.length, document.body.childNodes.length].join()",
        "0,1"},
    {"head and body of the initial document",
        "[document.head.nodeName, document.body.nodeName, document.body.hasChildNodes()].join()", "head,body,false"},
    {"body without body or frameset element is undefined",
        "document.documentElement.removeChild(document.body); typeof document.body", "undefined"},
    {"frameset stands in for a missing body",
        "var html = document.documentElement; html.removeChild(document.body); "
        "html.appendChild(document.createElement('frameset'));"
        "document.body.tagName",
        "frameset"},
    {"getElementById is always null",
        "var e = document.createElement('div'); e.setAttribute('id', 'x'); document.body.appendChild(e);"
        "document.getElementById('x') === null",
        "true"},
    {"node types",
        "[document.createTextNode('t').nodeType, document.nodeType, document.body.nodeType, Node.TEXT_NODE].join()",
        "3,9,1,3"},
    {"attributes of a text node and of an element",
        "var e = document.createElement('e'); e.setAttribute('a', '1'); e.setAttribute('b', '2');"
        "[document.createTextNode('t').attributes.length, e.attributes.length, e.attributes[1].nodeType].join()",
        "0,2,2"},
    {"node arguments that are not nodes give null and change nothing",
        "[document.body.appendChild(5) === null, document.body.appendChild({}) === null, "
        "document.body.childNodes.length,"
        " document.body.insertBefore(null, null) === null].join()",
        "true,true,0,true"},
    {"entities are one null per declaration",
        "var es = withDoctype.doctype.entities; [es.length, es[0] === null, es[1] === null].join()", "2,true,true"},
    {"doctype of a document without declaration has an empty name",
        "var t = document.doctype; [t !== null, t.name === '', t.entities.length].join()", "true,true,0"},
    {"a text without elements still gives a document", "[empty.nodeType, empty.documentElement === null].join()",
        "9,true"},
    {"document fragments and entity references",
        "var f = document.createDocumentFragment(); f.appendChild(document.createElement('x'));"
        "[f.nodeType, f.childNodes.length, document.createEntityReference('amp').nodeType].join()",
        "11,1,5"},
    {"clone and normalize",
        "var p = document.createElement('p'); p.appendChild(document.createTextNode('a'));"
        "p.appendChild(document.createTextNode('b')); var c = p.cloneNode(true); c.normalize();"
        "[p.childNodes.length, c.childNodes.length, c.firstChild.data].join()",
        "2,1,ab"},
    {"implementation makes documents",
        "var i = document.implementation; var t = i.createDocumentType('r', 'p', 's');"
        "var d = i.createDocument('', 'r', t); [d.documentElement.tagName, d.doctype.name, d.doctype.systemId].join()",
        "r,r,s"},
    {"createDocument with a node instead of a doctype",
        "var d = document.implementation.createDocument('', 'r', document.body); [d.documentElement.tagName, "
        "d.doctype.name].join()",
        "r,"},
    {"namespaced creation",
        "var e = document.createElementNS('urn:x', 'p:e'); [e.namespaceURI, e.prefix, e.localName].join()",
        "urn:x,p,e"},
    {"getElementsByTagName on the document in order",
        "var b = document.body; b.appendChild(document.createElement('i')).setAttribute('n', '1');"
        "b.appendChild(document.createElement('i')).setAttribute('n', '2');"
        "var l = document.getElementsByTagName('i'); [l.length, l[0].getAttribute('n'), l[1].getAttribute('n')].join()",
        "2,1,2"},
    // Elements and attributes.
    {"absent attribute",
        "var e = document.createElement('e'); [e.getAttribute('x') === '', e.hasAttribute('x'),"
        " e.getAttributeNS('urn:x', 'y') === '', e.getAttributeNode('x') === null].join()",
        "true,false,true,true"},
    {"attribute node of a set attribute",
        "var e = document.createElement('e'); e.setAttribute('k', 'v'); var a = e.getAttributeNode('k');"
        "[a.name, a.value, a.specified, a.ownerElement === e, a.ownerElement.tagName].join()",
        "k,v,false,false,e"},
    {"writing an attribute's value",
        "var e = document.createElement('e'); e.setAttribute('k', 'v'); e.getAttributeNode('k').value = 'w';"
        "e.getAttribute('k')",
        "w"},
    {"getElementsByTagName leaves the element itself out",
        "var e = document.createElement('e'); "
        "e.appendChild(document.createElement('e')).appendChild(document.createElement('e'));"
        "e.getElementsByTagName('e').length",
        "2"},
    {"setAttributeNode returns the replaced attribute",
        "var e = document.createElement('e'); var a1 = document.createAttribute('k'); a1.value = '1';"
        "var first = e.setAttributeNode(a1); var a2 = document.createAttribute('k'); a2.value = '2';"
        "var old = e.setAttributeNode(a2); [first === null, old.value, e.getAttribute('k'), e.setAttributeNode('k') "
        "=== null].join()",
        "true,1,2,true"},
    {"removeAttributeNode and namespaced attributes",
        "var e = document.createElement('e'); e.setAttributeNS('urn:x', 'p:k', 'v'); var a = "
        "e.getAttributeNodeNS('urn:x', 'k');"
        "var had = e.hasAttributeNS('urn:x', 'k'); var removed = e.removeAttributeNode(a);"
        "[had, removed.value, e.hasAttributeNS('urn:x', 'k'), e.removeAttributeNode(5) === null].join()",
        "true,v,false,true"},
    // Character data.
    {"splitText keeps the head and inserts the tail after it",
        "var p = document.createElement('p'); var t = p.appendChild(document.createTextNode('abcdef')); var rest = "
        "t.splitText(2);"
        "[t.data, rest.data, t.nextSibling.data, p.childNodes.length].join()",
        "ab,cdef,cdef,2"},
    {"appendData and length",
        "var t = document.createTextNode('ab'); t.appendData('cd'); [t.length, t.data, t.data].join()", "4,abcd,abcd"},
    {"insert, replace, delete and substring",
        "var t = document.createTextNode('abcdef'); t.insertData(1, 'X'); t.replaceData(0, 2, 'yy'); t.deleteData(5, "
        "1);"
        "[t.data, t.substringData(1, 3)].join()",
        "yybcdf,ybc"},
    {"comments have no splitText, CDATA sections do",
        "var c = document.createComment('note'); var d = document.createCDATASection('raw');"
        "document.body.appendChild(d);"
        "[c.data, c.length, typeof c.splitText, typeof d.splitText, d.nodeType, d.splitText(1).data].join()",
        "note,4,undefined,function,4,aw"},
    {"nodeValue is writable", "var t = document.createTextNode('a'); t.nodeValue = 'b'; t.data", "b"},
};

// ScriptingFixture already is a GoogleTest fixture, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class JsDomTest : public ScriptingFixture, public ::testing::WithParamInterface<DomCase>
{
};

// The only body for all the rows. Both extra documents are set up for each of them, even though
// few scripts use them, so that a row needs nothing but its own text.
TEST_P(JsDomTest, Script)
{
    // The two declarations give the doctype an entity list of length 2. The row on entities
    // expects null for both entries, so the list tells a script how many there are and nothing
    // more.
    Engine()->globalObject().setProperty("withDoctype",
        JsDocument::fromXml(Engine(), "<!DOCTYPE r [<!ENTITY a SYSTEM 'a.xml'><!ENTITY b SYSTEM 'b.xml'>]><r/>"));
    // An XML declaration and a comment, with no root element. The row on this document still
    // expects a document node (type 9), with a null documentElement.
    Engine()->globalObject().setProperty("empty", JsDocument::fromXml(Engine(), "<?xml version='1.0'?><!-- none -->"));
    EXPECT_EQ(Text(QString::fromUtf8(GetParam().script)), QString::fromUtf8(GetParam().expected)) << GetParam().name;
}

// No name generator is given, so the tests are numbered by position, as in
// Cases/JsDomTest.Script/0. A row inserted in the middle shifts the numbers of those after it, and
// with them any filter that picks a row by number.
INSTANTIATE_TEST_SUITE_P(Cases, JsDomTest, ::testing::ValuesIn(kDomCases));

using JsDocumentTest = ScriptingFixture;

// The three names are compared exactly: "event" fails for its case alone. A new event has an empty
// type until initEvent gives it one.
TEST_F(JsDocumentTest, CreateEventAcceptsThreeExactTypes)
{
    EXPECT_TRUE(Eval("document.createEvent('Event') !== null && document.createEvent('Events') !== null"
                     " && document.createEvent('HTMLEvents').type === ''")
                    .toBool());
    for (const char* type : {"event", "MouseEvents", ""}) {
        // On an uncaught exception evaluate() returns the thrown value, so the error object can
        // still be examined after the exception has been cleared.
        const QScriptValue error = Engine()->evaluate(QString("document.createEvent('%1')").arg(type));
        ASSERT_TRUE(Engine()->hasUncaughtException()) << type;
        // Clears the pending exception before the next type is tried, so that
        // hasUncaughtException() speaks for that type alone.
        Engine()->clearExceptions();
        EXPECT_EQ(error.property("message").toString(), "Unsupported event type");
        EXPECT_EQ(error.property("code").toInt32(), 9);
    }
    // Ties the number 9 checked above to the constant a script would compare it with.
    EXPECT_EQ(Text("DOMException.NOT_SUPPORTED_ERR + ',' + DOMException.TYPE_MISMATCH_ERR"), "9,17");
}

TEST_F(JsDocumentTest, HostDocumentHasItsExtraProperties)
{
    // The location is set from the native side and read back by the script through
    // document.location.
    host_->setLocation(QUrl("http://example.test/x"));
    EXPECT_EQ(Text("document.readyState + ' ' + document.location.href"), "complete http://example.test/x");
}

}
