A small library of loops and lists written in qz itself, frozen once with
-F and loaded with -R by the files that use it.

=== the library frozen, then loaded with -R
sh: qz -F loops.qzf loops.qz && qz -R loops.qzf report.qz
--- stdout
Squares: 1 4 9 16 25 36
   1   2   3   4
   2   4   6   8
   3   6   9  12
- C: 1 letter
- Go: 2 letters
- Rust: 4 letters
Colours: RED, GREEN, BLUE.
Sum of the first four squares: 30.
Path: /usr/local/bin
--- after
test -s loops.qzf

=== the same without freezing: the library read first
args: loops.qz report.qz
--- stdout
Squares: 1 4 9 16 25 36
   1   2   3   4
   2   4   6   8
   3   6   9  12
- C: 1 letter
- Go: 2 letters
- Rust: 4 letters
Colours: RED, GREEN, BLUE.
Sum of the first four squares: 30.
Path: /usr/local/bin

=== freezing writes nothing on standard output
args: -F loops.qzf loops.qz
--- after
grep -q '^forloop' loops.qzf && grep -q '^_foreach' loops.qzf

=== edge cases of the library
sh: qz -F loops.qzf loops.qz && qz -R loops.qzf edge.qz
--- file edge.qz
foreach: [foreach(`x', `', `<x>')] [foreach(`x', `one', `<x>')] [foreach(`x', `a, `b,c', d', `<x>')]
forloop: [forloop(`i', 3, 1, `i')] [forloop(`i', x, 3, `i')] [forloop(`i', -2, 2, `(i)')] [forloop(`i', 7, 7, `i')]
join: [join(`-')] [join(`-', a)] [join(`, ', a, b)] [join(`', a, b, c)]
map: [map(`incr')] [map(`incr', 1)] [map(`incr', 1, 2, 3)]
define(`x', `outer')dnl
the loop variable is restored: foreach(`x', `1, 2', `x ')x
nested: [forloop(`i', 1, 2, `foreach(`c', `a, b', ` i`'c')')]
--- stdout
foreach: [] [<one>] [<a><b,c><d>]
forloop: [] [] [(-2)(-1)(0)(1)(2)] [7]
join: [] [a] [a, b] [abc]
map: [] [2] [2,3,4]
the loop variable is restored: 1 2 outer
nested: [ 1a 1b 2a 2b]
--- stderr
qz:edge.qz:2: bad expression in eval: x <= 3
