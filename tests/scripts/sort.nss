# Sorting and ranking, through the real exports.

# before any sort there is no ranking
addrec Ann
getsorttype
=> 3 0
place Ann
=> 3 0
getsortname 0
=> 3
getsortstat 0
=> 3 -1.000
getsortstat Ann
=> 3 -1.000
getname 0
=> 3 Ann

# equal values keep record order; highest first
clear
modstat Ann scores 5
modstat Ben scores 9
modstat Cid scores 5
modstat Dan scores -2
sort scores
=> 1
getsorttype
=> 3 1
getsortname 0
=> 3 Ben
getsortname 1
=> 3 Ann
getsortname 2
=> 3 Cid
getsortname 3
=> 3 Dan
getsortname 4
=> 3
getsortname -1
=> 3
place ben
=> 3 1
place CID
=> 3 3
place Nobody
=> 3 0
getsortstat 0
=> 3 9.000
getsortstat 3
=> 3 -2.000
getsortstat 4
=> 3 -1.000
getsortstat 00
=> 3 9.000
getsortstat dan
=> 3 -2.000
getsortstat Nobody
=> 3 -1.000
# a word that reads as a number other than 0 is a position
getsortstat 1abc
=> 3 5.000
getsortstat -1
=> 3 -1.000
# getname walks database order and needs no ranking
getname 1
=> 3 Ben
getname 4
=> 3
getname -1
=> 3
getname abc
=> 3 Ann

# the ranking is a snapshot: a change does not move anybody
incstat Dan scores 100
place Dan
=> 3 4
getsortstat Dan
=> 3 -2.000
# a new record joins the bottom at 0.0, below negative values
addrec Zed
place zed
=> 3 5
getsortstat 4
=> 3 0.000
# deleting closes the gap, renaming keeps the place
delrec Ann
place Cid
=> 3 2
changename Bob Ben
place Bob
=> 3 1
place Ben
=> 3 0
getsortname 0
=> 3 Bob

# the ranking survives a restart through the file
savedata
!unload 0
!load
getsorttype
=> 3 1
getsortname 0
=> 3 Bob
place zed
=> 3 4
getsortstat Cid
=> 3 5.000

# ratios: 0 games rank at 0.0 between positive and negative ratios
clear
modstat Neg scores -4
modstat Neg numgames 2
modstat None scores 50
modstat Pos scores 1
modstat Pos numgames 4
sort scores mod
getsorttype
=> 3 121
getsortname 0
=> 3 Pos
getsortname 1
=> 3 None
getsortname 2
=> 3 Neg
getsortstat 0
=> 3 0.250
# "mod" only in lower case
sort scores MOD
getsorttype
=> 3 1
# sort by k
sort K
getsorttype
=> 3 242
# a name outside the catalogue sorts by scores
sort nosuchstat mod
getsorttype
=> 3 121

# the love ratios of the ranking divide by lovenumgames, getstat by numgames
clear
modstat A lovenumchoose 6
modstat A lovenumgames 2
modstat A numgames 6
modstat B lovenumchoose 4
modstat B lovenumgames 4
modstat B numgames 1
sort lovenumchoose mod
getsorttype
=> 3 221
getsortname 0
=> 3 A
getsortstat A
=> 3 3.000
getsortstat B
=> 3 1.000
getstat A lovenumchoose mod
=> 3 1.000
modstat A money 10
modstat B money 10
sort money mod
getsortname 0
=> 3 A
getsortstat B
=> 3 2.500
getstat B money mod
=> 3 10.000

# values compare as 32-bit floats: 2^24 and 2^24 + 1 are equal
clear
modstat X money 16777216
modstat Y money 16777217
sort money
getsortname 0
=> 3 X
getsortstat Y
=> 3 16777216.000

# qualified places: ranked A B C D E with 1, 5, 0, 7, 5 games
clear
modstat A scores 10
modstat A numgames 1
modstat B scores 9
modstat B numgames 5
modstat C scores 8
modstat D scores 7
modstat D numgames 7
modstat E scores 6
modstat E numgames 5
modstat D lovenumgames 3
sort scores
getsortmodindex 1 5 scores
=> 3 2
getsortmodindex 2 5 scores
=> 3 4
getsortmodindex 4 5 scores
=> 3 0
getsortmodindexr 1 5 scores
=> 3 5
getsortmodindexr 3 5 numgames
=> 3 2
getnumsortmod 5 scores
=> 3 3
getnumsortmod 0 whatever
=> 3 5
getnumsortmod 8 scores
=> 3 0
# N of 0: 1 when the top does not qualify, else 0
getsortmodindex 0 5 scores
=> 3 1
getsortmodindex 0 1 scores
=> 3 0
# the love stats count lovenumgames: two of them fold letter case
getsortmodindex 1 3 lovenumgames
=> 3 4
getsortmodindex 1 3 LoveNumGames
=> 3 4
getsortmodindex 1 3 LOVENUMGIRL
=> 3 4
getsortmodindex 1 3 lovenumboy
=> 3 4
getsortmodindex 1 3 LoveNumBoy
=> 3 2
getsortmodindex 1 3 lovenumchoose
=> 3 4
getsortmodindex 1 3 lovenumDualchoose
=> 3 2
getnumsortmod 1 lovenumdualchoose
=> 3 1
# without a ranking every position reads -1
clear
addrec P
addrec Q
getnumsortmod 0 scores
=> 3 0
getnumsortmod -1 scores
=> 3 2
getsortmodindex 2 -1 scores
=> 3 2

# sort with no records changes nothing
clear
sort k
getsorttype
=> 3 0

# missing parameters halt
sort
=> 0
place
=> 0
getsortstat
=> 0
getsortname
=> 0
getname
=> 0
getsortmodindex 1 5
=> 0
getsortmodindexr 1
=> 0
getnumsortmod 1
=> 0
