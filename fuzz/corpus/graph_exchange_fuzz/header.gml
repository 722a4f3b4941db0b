Creator "x"
Version 1
graph
[
  directed 1
  label "Net"
  node [ id 1 label "a\"b" graphics [ x 1 ] ]
  node [ id 2 ]
  edge [ source 1 target 2 label "l\n" weight 2 ]
  edge [ source 2 target 9 ]
  creator "c"
]
