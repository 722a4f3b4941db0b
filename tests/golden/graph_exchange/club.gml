Creator "hand written for the suite"
Version 1
graph
[
  directed 0
  label "Club"
  node [ id 1 label "Ann" ]
  node [ id 2 label "Bo" graphics [ x 1.0 y 2.0 ] ]
  node [ id 3 ]
  edge [ source 1 target 2 ]
  edge [ source 2 target 3 label "friends" ]
  edge [ source 3 target 9 ]
]
