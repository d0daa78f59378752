# Without gorlix/stat the database is failed: nothing is created or kept.
# exit status: 3 (the database is not loaded: gorlix/stat is removed on purpose)
!unload 0
=> 1
!remove gorlix/stat/nicksys.dat
=> 1
!remove gorlix/stat/nicksys.lock
=> 1
!remove gorlix/stat
=> 1
!load
addrec Bob
savedata
getnumrecs
=> 3 0
getuindex Bob
=> 3 -1
getnumgroups
=> 3 0
!unload 0
!filesize gorlix/stat
=> 3 -1
