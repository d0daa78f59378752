# The game stat buffer, through the real exports: nothing reaches the
# database until concatt, which adds every buffered value.

# incstatt appends an unknown player with all values 0, then adds
incstatt Ann scores 3
=> 1
incstatt ann numgames 1
decstatt Ann scores 1
=> 1
addrect Bob
=> 1
addrect BOB
modstatt Cid money 7
=> 1
modstatt Cid money 9
# k and unknown stat names: k changes nothing, an unknown name is scores
incstatt Dan k 5
=> 1
incstatt Cid nosuchstat 4
getnumrecs
=> 3 0
concatt
=> 1
# Bob has only zeros and still gets a record; Dan was never appended
getnumrecs
=> 3 3
getuindex Ann
=> 3 0
getuindex Bob
=> 3 1
getuindex Dan
=> 3 -1
getstat Ann scores
=> 3 2.000
getstat Ann numgames
=> 3 1.000
getstat Cid money
=> 3 9.000
getstat Cid scores
=> 3 4.000
# a second concatt adds everything again
concatt
getstat Ann scores
=> 3 4.000
getstat Cid money
=> 3 18.000

# values wrap at 32 bits, in the buffer and in the merge
cleart
=> 1
modstat Cid money 0
modstatt Cid money 2147483647
incstatt Cid money 1
concatt
getstat Cid money
=> 3 -2147483648.000
cleart
modstat Cid money 2147483647
incstatt Cid money 2
concatt
getstat Cid money
=> 3 -2147483648.000

# cleart, then concatt, changes nothing
cleart
concatt
getstat Ann scores
=> 3 4.000

# changenamet: new name first; refused when the new name is in the buffer,
# also as the same player in other letter case
incstatt Eve scores 1
incstatt Fay scores 10
changenamet EVE Eve
=> 1
changenamet fay Eve
changenamet Gus Nobody
concatt
getstat Eve scores
=> 3 1.000
getstat Fay scores
=> 3 10.000
getuindex Gus
=> 3 -1
cleart
incstatt Eve scores 1
changenamet Gus eve
concatt
getstat Gus scores
=> 3 1.000
getstat Eve scores
=> 3 1.000

# delrect: the others keep their values; an absent name does nothing
cleart
incstatt P1 scores 1
incstatt P2 scores 2
incstatt P3 scores 3
delrect p2
=> 1
delrect Nobody
concatt
getstat P1 scores
=> 3 1.000
getstat P2 scores
=> 3 -1.000
getstat P3 scores
=> 3 3.000

# records created by concatt join an existing ranking at the bottom
clear
incstat Top scores 5
sort scores
cleart
incstatt Late scores 100
concatt
place Late
=> 3 2
getsortstat Late
=> 3 0.000

# the buffer is empty again after an unload and a load
!unload 0
!load
clear
concatt
getnumrecs
=> 3 0

# missing parameters halt
addrect
=> 0
delrect
=> 0
incstatt Ann scores
=> 0
decstatt Ann
=> 0
modstatt
=> 0
changenamet OnlyOne
=> 0
