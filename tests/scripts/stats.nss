# Statistics: change, scale, merge, clear and read, through the real exports.

# incstat on an unknown player creates the record; amount 0 only creates it
incstat Ann scores 0
=> 1
getnumrecs
=> 3 1
getstat ann scores
=> 3 0.000
incstat Ann scores 7
incstat Ann numgames 2
getstat Ann scores
=> 3 7.000
# "mod" reads the per-game ratio; only "mod" in lower case does
getstat Ann scores mod
=> 3 3.500
getstat Ann scores MOD
=> 3 7.000
getstat Ann numgames mod
=> 3 1.000
# a negative amount lowers, decstat with a negative amount raises
incstat Ann scores -10
getstat Ann scores
=> 3 -3.000
decstat Ann scores -4
getstat Ann scores
=> 3 1.000
modstat Ann scores 15
getstat Ann scores
=> 3 15.000
# a stat name outside the catalogue addresses scores
incstat Ann nosuchstat 5
getstat Ann scores
=> 3 20.000
getstat Ann whatever
=> 3 20.000
# k is no stored statistic: nothing changes and no record is created
incstat Ghost k 5
=> 1
modstat Ann k 99
getnumrecs
=> 3 1
# the rating: 5 wins in 10 games, 3 in 4, no games
modstat Bob numwin 5
modstat Bob numgames 10
getstat Bob k
=> 3 5.625
getstat bob K
=> 3 5.625
modstat Bob numwin 3
modstat Bob numgames 4
getstat Bob k
=> 3 6.891
modstat Cid numwin 3
getstat Cid k
=> 3 0.000
getstat Cid scores mod
=> 3 0.000
# k with "mod" is still the rating
getstat Bob k mod
=> 3 6.891
# an absent player reads -1
getstat Nobody scores
=> 3 -1.000
getstat Nobody k
=> 3 -1.000
# printed through a 32-bit float: 2^24 + 1 loses its low bit
modstat Cid money 16777217
getstat Cid money
=> 3 16777216.000
# 32-bit wrap on every addition, amounts read with 32-bit wrap
modstat Cid money 2147483647
incstat Cid money 1
getstat Cid money
=> 3 -2147483648.000
modstat Cid money 4294967301
getstat Cid money
=> 3 5.000
# non-numeric amounts read as 0, leading digits as their number
modstat Cid money abc
getstat Cid money
=> 3 0.000
incstat Cid money 12abc
getstat Cid money
=> 3 12.000

# incallstats and decallstats scale one stat of every player
modstat Ann scores 15
modstat Bob scores -15
incallstats scores 0.1
=> 1
getstat Ann scores
=> 3 16.000
getstat Bob scores
=> 3 -16.000
modstat Ann scores 15
decallstats SCORES 0.1
getstat Ann scores
=> 3 13.000
# 1 + 1 * (2^32 + 4) = 2^32 + 5 stores 5
modstat Ann money 1
incallstats money 4294967300
getstat Ann money
=> 3 5.000
# no finite result leaves the value; a fraction that is no number is 0.0
incallstats money 1e400
getstat Ann money
=> 3 5.000
incallstats money nan
getstat Ann money
=> 3 5.000
incallstats money xyz
getstat Ann money
=> 3 5.000
# k: nothing
incallstats k 1
getstat Ann money
=> 3 5.000
getnumrecs
=> 3 3

# concatstat adds every stat of the second into the first, removes the
# second and ranks everybody by scores
clear
modstat Ann scores 1
modstat Ann numgames 2
modstat Bob scores 5
modstat Bob numgames 3
modstat Cid scores 4
sort k
getsorttype
=> 3 242
concatstat ann BOB
=> 1
getnumrecs
=> 3 2
getuindex Bob
=> 3 -1
getstat Ann scores
=> 3 6.000
getstat Ann numgames
=> 3 5.000
getsorttype
=> 3 1
getsortname 0
=> 3 Ann
getsortname 1
=> 3 Cid
# both names one record, or either absent: nothing changes
concatstat Ann ANN
getstat Ann scores
=> 3 6.000
getnumrecs
=> 3 2
concatstat Ann Nobody
concatstat Nobody Ann
getnumrecs
=> 3 2

# clearstat zeroes every stat and ranking value, and keeps the order
clearstat
=> 1
getstat Ann scores
=> 3 0.000
getnumrecs
=> 3 2
getsortname 0
=> 3 Ann
getsortstat 0
=> 3 0.000
getsortstat Cid
=> 3 0.000

# missing parameters halt
incstat Ann scores
=> 0
decstat Ann
=> 0
modstat
=> 0
incallstats scores
=> 0
decallstats
=> 0
concatstat Ann
=> 0
getstat Ann
=> 0
getstat
=> 0
