include <lib.scad>
use <MCAD/gears.scad>
/* block
 comment */ module box(s=1) { cube(s); }
function f(x) = x*2; // c
text("// not a comment \" still"); translate ([1,0,0]) rotate(45) difference() { sphere(2); cylinder(h=3); }
