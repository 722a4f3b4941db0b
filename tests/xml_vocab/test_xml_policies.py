"""XACML policies and XProc pipelines: count rows, root and namespace tests."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

XACML = "urn:oasis:names:tc:xacml:3.0:core:schema:wd-17"
XPROC = "http://www.w3.org/ns/xproc"


def test_xacml_policy_set_counts(convert):
    rules = '<Rule RuleId="secret-rule" Effect="Permit"><Target><AnyOf><AllOf><Match><AttributeValue>alice' \
            '</AttributeValue><AttributeDesignator/></Match></AllOf></AnyOf></Target><Condition/></Rule>'
    c = convert(f'<PolicySet xmlns="{XACML}"><Policy>{rules * 3}</Policy><Policy>{rules * 3}'
                '<ObligationExpressions><ObligationExpression/><ObligationExpression/></ObligationExpressions>'
                '<AdviceExpressions/><PolicySetIdReference>urn:x</PolicySetIdReference></Policy></PolicySet>',
                "p.xacml")
    assert c.report["source_format"] == "xacml"
    assert c.rows("Detail", 3) == [["Policies", "policies=2", "policySets=1 rules=6"],
                                   ["Targets", "targets=6", "conditions=6 matches=6"],
                                   ["Attributes", "6", "values=6 functions=0"],
                                   ["Effects", "1", "advice=1 references=1"]]
    for secret in ("secret-rule", "alice", "urn:x"):
        assert secret not in c.joined()


@pytest.mark.parametrize("doc, message", [
    (f'<policyset xmlns="{XACML}"/>', None),
    ('<Policy xmlns="URN:OASIS:NAMES:TC:XACML:3.0:CORE:SCHEMA:WD-17"/>', None),
    ('<Policy xmlns="urn:oasis:names:tc:xacml:2.0:policy:schema:os"/>',
     "invalid input: XACML root uses an unsupported namespace"),
    ('<Policy/>', "invalid input: XACML root uses an unsupported namespace"),
    (f'<Request xmlns="{XACML}"/>', "invalid input: XACML root must be Policy or PolicySet"),
])
def test_xacml_root(convert, fails, doc, message):
    if message is None:
        assert convert(doc, "p.xacml").rows("Detail", 3)[0][0] == "Policies"
    else:
        assert fails(doc, "p.xacml") == message


def test_xproc_counts(convert):
    c = convert(f'<p:declare-step xmlns:p="{XPROC}" name="secret"><p:input port="source"/><p:output port="r"/>'
                '<p:identity/><p:identity/><p:option name="o"/><p:choose><p:when test="1"/><p:otherwise/>'
                '</p:choose><p:try><p:group/><p:catch/></p:try><p:if/><p:for-each/><p:with-input/>'
                '<p:when-error/><p:load href="/etc/passwd"/><p:http-request/><p:import href="x.xpl"/>'
                '</p:declare-step>', "p.xpl")
    assert c.report["source_format"] == "xproc"
    assert c.rows("Detail", 3) == [["Pipeline", "2", "declarations=1 inputs=2 outputs=1"],
                                   ["Bindings", "1", "variables=0 pipes=0"],
                                   ["Control", "3", "loops=1 groups=2 errors=2"],
                                   ["Resources", "1", "httpOps=1 imports=1 includes=0"]]
    for secret in ("secret", "/etc/passwd", "x.xpl"):
        assert secret not in c.joined()


def test_xproc_nested_declaration_and_root(convert, fails):
    c = convert(f'<pipeline xmlns="{XPROC}"><declare-step/></pipeline>', "p.xpl")
    assert c.rows("Detail", 3)[0] == ["Pipeline", "1", "declarations=0 inputs=0 outputs=0"]
    assert convert(f'<DECLARE-STEP xmlns="{XPROC}"/>', "p.xpl").rows("Detail", 3)[0][2].startswith("declarations=1")
    assert fails('<declare-step xmlns="http://www.w3.org/ns/XPROC"/>', "p.xpl") == \
        "invalid input: XProc root uses an unsupported namespace"
    assert fails(f'<library xmlns="{XPROC}"/>', "p.xpl") == \
        "invalid input: XProc root must be p:declare-step or p:pipeline"
