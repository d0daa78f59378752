# Load, save and unload: what survives and what does not.
# exit status: 3 (it loads a damaged file on purpose: the database is not loaded)
!filesize gorlix/stat/nicksys.dat
=> 3 44
!filehex gorlix/stat/nicksys.dat 0 44
=> 3 51756f7276616e7468204e6967687467616d6520426f74204e69636b53797300000000000000000000000000
addrec Saved
savedata
=> 1
addrec Unsaved
# code 1 is declined: nothing is destroyed
!unload 1
=> 0
getuindex Unsaved
=> 3 1
!unload 0
=> 1
!load
getuindex Saved
=> 3 0
getuindex Unsaved
=> 3 -1
getnumrecs
=> 3 1
!unload 2
=> 1
# a file with another magic loads failed and is never written
!poke gorlix/stat/nicksys.dat 0 113
!load
getnumrecs
=> 3 0
addrec New
savedata
getnumrecs
=> 3 0
!unload 0
=> 1
!filehex gorlix/stat/nicksys.dat 0 4
=> 3 71756f72
# a cut file loads failed too
!poke gorlix/stat/nicksys.dat 0 81
!truncate gorlix/stat/nicksys.dat 100
!load
getnumrecs
=> 3 0
getuindex Saved
=> 3 -1
!unload 0
!filesize gorlix/stat/nicksys.dat
=> 3 100
