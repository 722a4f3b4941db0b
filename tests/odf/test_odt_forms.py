"""Form controls of ODT documents, built with zipfile: the captions, list entries and field
values the page shows are read where the body places each control."""

import pytest

from odf_builder import cell, package, row, table
from odf_pages import convert, lines

# The forms element the office suite writes at the start of the text body.
FORMS = ('<office:forms><form:form form:name="Standard"><form:properties><form:property '
         'form:property-name="MaxRows" office:value-type="float" office:value="0"/></form:properties>'
         '<form:button form:id="control1" form:label="Order now!"><office:event-listeners/></form:button>'
         '<form:fixed-text form:id="control2" form:label="Total:"/>'
         '<form:radio form:id="control3" form:label="Beef"/><form:checkbox form:id="control4" form:label="Pickles"/>'
         '<form:listbox form:id="control5"><form:option form:label="Water"/><form:option form:label="Cola"/>'
         '</form:listbox>'
         '<form:listbox form:id="control6" form:dropdown="true"><form:option form:label="Red"/>'
         '<form:option form:label="Green" form:selected="true"/></form:listbox>'
         '<form:text form:id="control7" form:current-value="typed" form:value="default"><form:properties>'
         '<form:property form:property-name="Tag" office:value-type="string" office:string-value=""/>'
         '</form:properties></form:text>'
         '<form:formatted-text form:id="control8" form:value="1.6"/>'
         '<form:password form:id="control9" form:value="secret"/>'
         '</form:form></office:forms>')


def control(name, anchor="as-char"):
    return f'<draw:control text:anchor-type="{anchor}" draw:control="{name}"/>'


def odt(body):
    return package("text", FORMS + body)


@pytest.mark.parametrize("body, expected", [
    # A control set as a character reads inline, set apart from the text before it.
    (f"<text:p>Press{control('control1')} to order</text:p>", ["Press Order now! to order"]),
    (f"<text:p>{control('control2')} {control('control8')}</text:p>", ["Total: 1.6"]),
    # A control floating beside its paragraph reads after that paragraph.
    (f"<text:p>{control('control1', 'paragraph')}The text beside the button.</text:p><text:p>Next</text:p>",
     ["The text beside the button.", "Order now!", "Next"]),
    (f'<text:p><draw:g text:anchor-type="paragraph">{control("control3", "")}{control("control4", "")}</draw:g>'
     "</text:p>", ["Beef", "Pickles"]),
    # A list box shows its entries; a drop-down only the selected one.
    (f"<text:p>{control('control5', 'paragraph')}</text:p>", ["Water", "Cola"]),
    (f"<text:p>{control('control6', 'paragraph')}</text:p>", ["Green"]),
    # A text field shows what was typed, before its default; a password field nothing.
    (f"<text:p>Name: {control('control7')}</text:p>", ["Name: typed"]),
    (f"<text:p>Key: {control('control9')}</text:p><text:p>{control('missing')}End</text:p>", ["Key:", "End"]),
])
def test_form_controls_show_their_text(tmp_path, body, expected):
    _, pages = convert(tmp_path, odt(body), "form.odt")
    assert lines(pages) == expected


def test_control_in_a_table_cell_reads_in_the_cell(tmp_path):
    body = table(row(cell("Pick"), f"<table:table-cell><text:p>{control('control3', 'paragraph')}</text:p>"
                                   "</table:table-cell>"))
    _, pages = convert(tmp_path, odt(body), "form.odt")
    assert lines(pages) == ["Pick", "Beef"]


def test_a_text_field_control_does_not_end_the_body(tmp_path):
    # The field's end tag shares its name with the office text body's; the paragraphs after
    # the forms element were all lost when it was taken for the body's end.
    _, pages = convert(tmp_path, odt("<text:p>First</text:p><text:p>Second</text:p>"), "form.odt")
    assert lines(pages) == ["First", "Second"]
